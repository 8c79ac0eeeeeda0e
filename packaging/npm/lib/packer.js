'use strict';
// Which of the package's packers runs on this host. native/ is laid out as
// an install prefix (bin/ and share/kestav-onefile/), so each packer finds
// the stub in the first place it looks, inside the package.
const path = require('path');

const NATIVE = path.join(__dirname, '..', 'native');
const PACKERS = {
  'linux-x64': path.join(NATIVE, 'bin', 'kestav-onefile'),
  'win32-x64': path.join(NATIVE, 'bin', 'kestav-onefile.exe'),
};

function hostName() {
  return `${process.platform}-${process.arch}`;
}

// The packer for this host; throws an Error naming the hosts that have one.
function packerPath() {
  const packer = PACKERS[hostName()];
  if (packer === undefined) {
    const error = new Error(
      `kestav-onefile has no packer for this host (${hostName()}); ` +
      `it runs on ${Object.keys(PACKERS).join(' and ')}`);
    error.code = 'KESTAV_UNSUPPORTED_HOST';
    throw error;
  }
  return packer;
}

module.exports = { packerPath, supportedHosts: Object.keys(PACKERS) };
