// The JavaScript API of kestav-onefile: the packer's commands, each run as a
// child process of the packer for this host (linux-x64 or win32-x64).

/** The keys of `--version-info KEY=VALUE`. */
export type VersionInfoKey =
  | 'CompanyName' | 'FileDescription' | 'FileVersion' | 'InternalName'
  | 'LegalCopyright' | 'OriginalFilename' | 'ProductName' | 'ProductVersion';

/** The options of `kestav-onefile pack`, in camelCase. An option that is not
 *  here makes `pack` throw a TypeError at once. */
export interface PackOptions {
  /** The folder to pack (the command's APP_DIR). */
  appDir: string;
  /** The executable to write (`--output`). */
  output: string;
  /** The main program, relative to appDir (`--main`); default: the only .exe at its top. */
  main?: string;
  /** A launcher stub of this packer (`--stub`); default: the package's own. */
  stub?: string;
  /** Globs of paths inside appDir to leave out (`--exclude`, one per glob). */
  exclude?: readonly string[];
  /** A Make-style dependency file to write as well (`--depfile`). */
  depfile?: string;
  /** zstd level, 1 to 22, negative for faster still (`--level`); default 19. */
  level?: number;
  /** Level 1, for quick development builds (`--fast`). */
  fast?: boolean;
  /** Compression worker threads (`--threads`); default: one per processor. Never changes the bytes. */
  threads?: number;
  /** Leave out the frame's content checksum (`--no-checksum`). */
  noChecksum?: boolean;
  /** No progress bar and no summary (`--quiet`). */
  quiet?: boolean;
  /** Cached mode: extract once, start at once later (`--cache`). */
  cache?: boolean;
  /** A console launcher, whatever the main program is (`--console`). */
  console?: boolean;
  /** A GUI launcher, whatever the main program is (`--windows`). */
  windows?: boolean;
  /** An .ico file whose images replace the main program's icon (`--icon`). */
  icon?: string;
  /** Version strings over the main program's (`--version-info KEY=VALUE`, one per key). */
  versionInfo?: { readonly [key in VersionInfoKey]?: string };
  /** The execution level of the launcher's manifest (`--execution-level`). */
  executionLevel?: 'asInvoker' | 'highestAvailable' | 'requireAdministrator';
  /** Sign with this PKCS#12 key through osslsigncode (`--sign-pkcs12`): every unsigned PE inside, then the output. */
  signPkcs12?: string;
  /** The name of the environment variable that holds the key's password (`--sign-password-env`). */
  signPasswordEnv?: string;
  /** A file that holds the key's password on one line (`--sign-password-file`). */
  signPasswordFile?: string;
  /** An RFC 3161 timestamp server (`--sign-timestamp`); needs the network. */
  signTimestamp?: string;
  /** The description Windows shows for the signed files (`--sign-name`). */
  signName?: string;
  /** The link Windows shows for the signed files (`--sign-url`). */
  signUrl?: string;
  /** Any other signer, run once per file with `{in}` and `{out}` replaced (`--sign-command`). */
  signCommand?: string;
  /** Sign only the packed executable (`--no-sign-inner`). */
  noSignInner?: boolean;
}

/** What a command printed, when it succeeded. */
export interface CommandResult {
  stdout: string;
  /** Warnings, and for pack the summary line unless `quiet`. */
  stderr: string;
}

export interface PackResult extends CommandResult {
  /** The executable written: `options.output`. */
  output: string;
}

export interface ListEntry {
  /** The name inside the payload, with '\' separators, as `list` prints it. */
  name: string;
  size: number;
  /** The program that the launcher starts. */
  main: boolean;
  /** For a PE image: whether it carries a signature; absent for any other file. */
  signed?: boolean;
}

export interface ListResult extends CommandResult {
  /** The entries in payload order: the main program first. */
  entries: ListEntry[];
}

export interface ExtractResult extends CommandResult {
  directory: string;
}

/** How a command's promise is rejected when the packer fails. */
export interface PackerError extends Error {
  /** The packer's message (its standard error). */
  message: string;
  /** The packer's exit status (2 for a refused command); null when a signal ended it. */
  exitCode: number | null;
  signal: string | null;
  stdout: string;
  stderr: string;
}

/** Packs a folder into one executable. Throws a TypeError at once for an
 *  unknown option or a value of the wrong kind; rejects with a PackerError. */
export function pack(options: PackOptions): Promise<PackResult>;
/** The entries of a packed executable (`kestav-onefile list`). */
export function list(file: string): Promise<ListResult>;
/** Decodes the whole payload; resolves only when it is sound (`kestav-onefile verify`). */
export function verify(file: string): Promise<CommandResult>;
/** Writes the payload's files below `directory` (`kestav-onefile extract -C`). */
export function extract(file: string, directory: string): Promise<ExtractResult>;
/** The path of the packer for this host; throws on a host without one. */
export function packerPath(): string;
/** The hosts with a packer in this package: 'linux-x64' and 'win32-x64'. */
export const supportedHosts: readonly string[];
