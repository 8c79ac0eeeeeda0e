#!/usr/bin/env node
'use strict';
// `npx kestav-onefile ...`: runs this host's packer as if it had been started
// itself. The arguments go to it unchanged (an argument array, no shell), it
// shares this process's standard streams, its exit status becomes this
// process's, and a signal sent to this process is passed on to it.
const { spawn } = require('child_process');
const os = require('os');
const { packerPath } = require('../lib/packer.js');

let packer;
try {
  packer = packerPath();
} catch (error) {
  process.stderr.write(`${error.message}\n`);
  process.exit(1);
}

const child = spawn(packer, process.argv.slice(2), { stdio: 'inherit' });

// On Linux a signal from `kill` reaches only this process; one from the
// terminal reaches the packer too, and a second delivery changes nothing.
// On Windows the console sends Ctrl+C and Ctrl+Break to every process
// attached to it, so this one only has to stay alive until the packer ends.
const FORWARDED = process.platform === 'win32'
  ? ['SIGINT', 'SIGBREAK']
  : ['SIGINT', 'SIGTERM', 'SIGHUP', 'SIGQUIT', 'SIGUSR2'];
const forwarders = {};
for (const signal of FORWARDED) {
  forwarders[signal] = () => {
    if (process.platform !== 'win32') child.kill(signal);
  };
  process.on(signal, forwarders[signal]);
}

child.on('error', (error) => {
  process.stderr.write(`kestav-onefile: cannot start ${packer}: ${error.message}\n`);
  // The shell's statuses for a program that is missing or may not run.
  process.exit(error.code === 'ENOENT' ? 127 : 126);
});

child.on('exit', (code, signal) => {
  if (signal === null) {
    process.exit(code);
  }
  // Ended by a signal: end by the same one, so that the caller sees what it
  // would have seen of the packer itself.
  for (const name of FORWARDED) process.removeListener(name, forwarders[name]);
  process.kill(process.pid, signal);
  // A signal whose default is not to end the process (or on Windows, where
  // there are no such ends): the shell's status for it.
  process.exit(128 + (os.constants.signals[signal] || 0));
});
