'use strict';
// The packer's commands as functions: each builds the packer's argument list
// from its options, runs the packer for this host (no shell: the arguments
// are handed over one by one) and settles when it ends, resolving on status
// 0 and rejecting otherwise with the packer's own message.
const { spawn } = require('child_process');
const { packerPath, supportedHosts } = require('./packer.js');

// pack's options, one row each: the JavaScript name, the packer's option
// and the kind of value it takes:
//   'text'     a string, given as --option=VALUE
//   'integer'  a whole number, given as --option=N
//   'flag'     a boolean; true gives --option, false nothing
//   'texts'    an array of strings, one --option=VALUE each
//   'pairs'    an object of strings, one --option=KEY=VALUE each
// appDir is the command's one argument; every other option of `kestav-onefile
// pack` has a row here, so that a new option of the packer is one more row.
const PACK_OPTIONS = [
  ['output', '--output', 'text'],
  ['main', '--main', 'text'],
  ['stub', '--stub', 'text'],
  ['exclude', '--exclude', 'texts'],
  ['depfile', '--depfile', 'text'],
  ['level', '--level', 'integer'],
  ['fast', '--fast', 'flag'],
  ['threads', '--threads', 'integer'],
  ['noChecksum', '--no-checksum', 'flag'],
  ['quiet', '--quiet', 'flag'],
  ['cache', '--cache', 'flag'],
  ['console', '--console', 'flag'],
  ['windows', '--windows', 'flag'],
  ['icon', '--icon', 'text'],
  ['versionInfo', '--version-info', 'pairs'],
  ['executionLevel', '--execution-level', 'text'],
  ['signPkcs12', '--sign-pkcs12', 'text'],
  ['signPasswordEnv', '--sign-password-env', 'text'],
  ['signPasswordFile', '--sign-password-file', 'text'],
  ['signTimestamp', '--sign-timestamp', 'text'],
  ['signName', '--sign-name', 'text'],
  ['signUrl', '--sign-url', 'text'],
  ['signCommand', '--sign-command', 'text'],
  ['noSignInner', '--no-sign-inner', 'flag'],
];
const PACK_ROWS = new Map(PACK_OPTIONS.map(([name, option, kind]) => [name, { option, kind }]));

function refuse(what) {
  throw new TypeError(`kestav-onefile: ${what}`);
}

function checkText(name, value) {
  if (typeof value !== 'string') refuse(`${name} must be a string, not ${typeof value}`);
  if (value.includes('\0')) refuse(`${name} holds a NUL character`);
  return value;
}

// The packer's arguments for one option; none for an absent one.
function optionArguments(name, { option, kind }, value) {
  if (value === undefined || value === null) return [];
  switch (kind) {
    case 'text':
      return [`${option}=${checkText(name, value)}`];
    case 'integer':
      if (!Number.isInteger(value)) refuse(`${name} must be a whole number, not ${String(value)}`);
      return [`${option}=${value}`];
    case 'flag':
      if (typeof value !== 'boolean') refuse(`${name} must be true or false, not ${typeof value}`);
      return value ? [option] : [];
    case 'texts':
      if (!Array.isArray(value)) refuse(`${name} must be an array of strings`);
      return value.map((item, index) => `${option}=${checkText(`${name}[${index}]`, item)}`);
    case 'pairs':
      if (typeof value !== 'object' || Array.isArray(value)) refuse(`${name} must be an object of strings`);
      return Object.keys(value).map((key) => {
        if (key === '' || key.includes('=')) refuse(`${name} has the key '${key}', which cannot be KEY of KEY=VALUE`);
        return `${option}=${checkText(`${name}.${key}`, key)}=${checkText(`${name}.${key}`, value[key])}`;
      });
    default:
      throw new Error(`kestav-onefile: option ${name} has the unknown kind ${kind}`);
  }
}

// `kestav-onefile pack`'s arguments for `options`; throws a TypeError for an
// unknown option or a value of the wrong kind.
function packArguments(options) {
  if (typeof options !== 'object' || options === null || Array.isArray(options)) {
    refuse('pack takes an object of options');
  }
  const args = ['pack'];
  for (const name of Object.keys(options)) {
    if (name === 'appDir') continue;
    const row = PACK_ROWS.get(name);
    if (row === undefined) refuse(`pack has no option '${name}'`);
    args.push(...optionArguments(name, row, options[name]));
  }
  if (options.appDir == null) refuse('pack needs appDir, the folder to pack');
  if (options.output == null) refuse('pack needs output, the executable to write');
  // After '--' the folder is read as a folder even when it starts with '-'.
  args.push('--', checkText('appDir', options.appDir));
  return args;
}

// The packer's failure: its message (stderr) and its exit status.
function failure(args, status, signal, stdout, stderr) {
  const message = stderr.trim() || (signal
    ? `kestav-onefile ${args[0]} was ended by ${signal}`
    : `kestav-onefile ${args[0]} ended with status ${status}`);
  const error = new Error(message);
  error.exitCode = status;
  error.signal = signal;
  error.stdout = stdout;
  error.stderr = stderr;
  return error;
}

// Runs the packer with `args`; resolves with its output on status 0.
function run(args) {
  return new Promise((resolve, reject) => {
    const child = spawn(packerPath(), args, { stdio: ['ignore', 'pipe', 'pipe'], windowsHide: true });
    const stdout = [];
    const stderr = [];
    child.stdout.on('data', (chunk) => stdout.push(chunk));
    child.stderr.on('data', (chunk) => stderr.push(chunk));
    child.on('error', reject);
    child.on('close', (status, signal) => {
      const out = Buffer.concat(stdout).toString('utf8');
      const err = Buffer.concat(stderr).toString('utf8');
      if (status === 0) resolve({ stdout: out, stderr: err });
      else reject(failure(args, status, signal, out, err));
    });
  });
}

// Not an async function: a mistake in the options throws at once, before
// any promise exists.
function pack(options) {
  const args = packArguments(options);
  return run(args).then((result) => ({ output: options.output, ...result }));
}

// One line of `list` per entry: the mark of the main program, the size, a
// tab and the name (as the packer prints it, control characters escaped, so
// never a tab), and for a PE image a tab and whether it carries a signature.
const ENTRY_LINE = /^([* ]) (\d+)\t([^\t]*)(?:\t(signed|unsigned))?$/;

function list(file) {
  return run(['list', '--', checkText('file', file)]).then((result) => {
    const entries = [];
    for (const line of result.stdout.split('\n')) {
      const match = ENTRY_LINE.exec(line);
      if (!match) continue;
      const entry = { name: match[3], size: Number(match[2]), main: match[1] === '*' };
      if (match[4] !== undefined) entry.signed = match[4] === 'signed';
      entries.push(entry);
    }
    return { entries, ...result };
  });
}

function verify(file) {
  return run(['verify', '--', checkText('file', file)]);
}

function extract(file, directory) {
  const args = ['extract', `--directory=${checkText('directory', directory)}`, '--', checkText('file', file)];
  return run(args).then((result) => ({ directory, ...result }));
}

module.exports = { pack, list, verify, extract, packerPath, supportedHosts };
