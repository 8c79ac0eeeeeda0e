#include "producer/cli/signing.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "producer/host/child_process.h"
#include "producer/host/errors.h"
#include "producer/host/host_path.h"
#include "producer/host/output_file.h"
#include "producer/host/sha256.h"
#include "producer/pe/signature_state.h"

namespace {

SignatureState signatureStateOf(const FileSource& file) {
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(file.size(), kSignatureHeadBytes)));
  file.read(0, head.data(), head.size());
  return readSignatureState(head.data(), head.size());
}

// The SHA-256 of the first `length` bytes of `file`, the checksum field and
// the certificate table's directory entry read as zero.
std::array<uint8_t, 32> unsignedDigest(const FileSource& file, uint64_t length, const SignatureState& state) {
  Sha256 hash;
  std::vector<uint8_t> buffer(1 << 20);
  // Zeroes the bytes of the field at `field` that lie in the buffer read at `offset`.
  auto blank = [&](uint64_t offset, size_t take, uint64_t field, size_t fieldSize) {
    if (field == 0) return;
    for (uint64_t i = std::max(offset, field); i < std::min(offset + take, field + fieldSize); ++i) buffer[i - offset] = 0;
  };
  for (uint64_t offset = 0; offset < length;) {
    size_t take = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - offset));
    file.read(offset, buffer.data(), take);
    blank(offset, take, state.checksumOffset, 4);
    blank(offset, take, state.securityEntryOffset, 8);
    hash.add(buffer.data(), take);
    offset += take;
  }
  return hash.finish();
}

// Every signing option but --no-sign-inner, for the checks of combinations.
const char* const kSigningValueOptions[] = {"--sign-pkcs12", "--sign-password-env", "--sign-password-file",
                                            "--sign-timestamp", "--sign-name", "--sign-url", "--sign-command"};

std::vector<std::string> givenSigningOptions(const Arguments& arguments) {
  std::vector<std::string> given;
  for (const char* option : kSigningValueOptions) {
    if (arguments.values.count(option)) given.push_back(option);
  }
  if (arguments.flag("--no-sign-inner")) given.push_back("--no-sign-inner");
  return given;
}

// The password without the line end of a file or a variable; refused when
// it holds more than one line (signers read the first line only).
std::string passwordLine(std::string text, const std::string& source) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.find_first_of("\r\n") != std::string::npos) {
    throw ProducerError(source + ": the password holds more than one line; signers read only the first");
  }
  return text;
}

std::string readPassword(const Arguments& arguments) {
  std::string variable = arguments.value("--sign-password-env");
  if (!variable.empty()) {
    const char* value = std::getenv(variable.c_str());
    if (!value) {
      refuseUsage(arguments.command, "--sign-password-env " + variable + ": the environment variable " + variable +
                                         " is not set");
    }
    return passwordLine(value, "--sign-password-env " + variable);
  }
  std::string file = arguments.value("--sign-password-file");
  std::vector<uint8_t> bytes = readWholeFile(file);
  return passwordLine(std::string(bytes.begin(), bytes.end()), file);
}

std::string requiredProgram(const std::string& program, const std::string& package) {
  std::string found = findProgramOnPath(program);
  if (found.empty()) {
    throw ProducerError("--sign-pkcs12 signs through " + program + ", which is not on PATH: install it (Debian: "
                        "apt install " + package + ") or sign through --sign-command");
  }
  return found;
}

// The first line of a signer's output that says more than "Failed".
std::string signerReason(const std::string& output) {
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line != "Failed") return line;
  }
  return "";
}

// The extension a copy of a PE image is given: signers that choose the
// format by the name find the one of its kind.
std::string peExtension(bool dll, uint16_t subsystem) {
  if (dll) return ".dll";
  if (subsystem == 1) return ".sys";  // native: a driver
  return ".exe";
}

void copySource(const ByteSource& source, ByteSink& out) {
  std::vector<uint8_t> buffer(1 << 20);
  for (uint64_t offset = 0; offset < source.size();) {
    size_t take = static_cast<size_t>(std::min<uint64_t>(buffer.size(), source.size() - offset));
    source.read(offset, buffer.data(), take);
    out.write(buffer.data(), take);
    offset += take;
  }
}

// The password in a file of the private folder (0600) for as long as one
// signer runs, so that it is on no command line.
class PasswordFile {
 public:
  PasswordFile(const PrivateFolder& folder, const std::string& password)
      : path_(folder.writeFile("password", password)) {}
  ~PasswordFile() { removeHostFile(path_); }
  PasswordFile(const PasswordFile&) = delete;
  PasswordFile& operator=(const PasswordFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

std::vector<OptionRow> signingOptionRows(bool withInner) {
  std::string what = withInner
                         ? "first every PE image of APP_DIR that carries no signature yet (told by its bytes, "
                           "whatever its name), as copies in a private temporary folder (APP_DIR is never "
                           "written), then the packed executable itself. PE files that carry a signature already "
                           "are packed as they are"
                         : "the executable written, once its resources and checksum are in place (the payload's "
                           "files are packed already and stay as they are)";
  std::vector<OptionRow> rows = {
      {"--sign-pkcs12", "", "KEY.pfx", false, false,
       "sign with this PKCS#12 key and certificate, through osslsigncode found on PATH, with SHA-256: " + what +
           ". The key is opened with openssl first: a wrong password or a certificate that may not sign code "
           "stops before any work. Needs --sign-password-env or --sign-password-file"},
      {"--sign-password-env", "", "VAR", false, false,
       "the key's password is the value of the environment variable VAR (a password is never taken on the "
       "command line, where other users see it)"},
      {"--sign-password-file", "", "FILE", false, false,
       "FILE holds the key's password, on one line (a line end after it is dropped)"},
      {"--sign-timestamp", "", "URL", false, false,
       "have the signatures timestamped by the RFC 3161 server at URL (this needs the network), so that they "
       "stay valid after the certificate expires"},
      {"--sign-name", "", "TEXT", false, false, "the description that Windows shows for the signed files"},
      {"--sign-url", "", "URL", false, false, "the link that Windows shows for the signed files"},
      {"--sign-command", "", "CMD", false, false,
       "sign with any other signer: CMD runs once per file through /bin/sh -c (cmd /c on Windows) with {in} "
       "replaced by the file to sign and {out} by where the signed file must go; without {out} the file is "
       "signed in place at {in}. Both are paths in the packer's private temporary folder, quoted for that "
       "shell. Each result must be a PE image with a signature. Instead of --sign-pkcs12"},
  };
  if (withInner) {
    rows.push_back({"--no-sign-inner", "", "", false, false,
                    "sign only the packed executable, not the PE files inside it"});
  }
  return rows;
}

std::optional<SigningOptions> readSigningOptions(const Arguments& arguments) {
  std::vector<std::string> given = givenSigningOptions(arguments);
  if (given.empty()) return std::nullopt;
  const std::string& command = arguments.command;
  bool key = arguments.values.count("--sign-pkcs12") > 0, shell = arguments.values.count("--sign-command") > 0;
  if (key && shell) refuseUsage(command, "--sign-pkcs12 and --sign-command exclude each other");
  if (!key && !shell) {
    refuseUsage(command, given.front() + " needs --sign-pkcs12 KEY.pfx or --sign-command CMD");
  }
  bool environment = arguments.values.count("--sign-password-env") > 0;
  bool file = arguments.values.count("--sign-password-file") > 0;
  if (shell) {
    for (const std::string& option : given) {
      if (option != "--sign-command" && option != "--no-sign-inner") {
        refuseUsage(command, option + " is for --sign-pkcs12; give it to the command of --sign-command");
      }
    }
  }
  if (environment && file) refuseUsage(command, "--sign-password-env and --sign-password-file exclude each other");
  if (key && !environment && !file) {
    refuseUsage(command, "--sign-pkcs12 needs --sign-password-env VAR or --sign-password-file FILE (for a key "
                         "without a password, an empty variable or file)");
  }
  SigningOptions options;
  options.inner = !arguments.flag("--no-sign-inner");
  options.command = arguments.value("--sign-command");
  if (shell && options.command.find("{in}") == std::string::npos) {
    refuseUsage(command, "--sign-command: CMD must name the file to sign as {in}");
  }
  if (key) {
    options.pkcs12 = arguments.value("--sign-pkcs12");
    options.timestamp = arguments.value("--sign-timestamp");
    options.description = arguments.value("--sign-name");
    options.url = arguments.value("--sign-url");
    readWholeFile(options.pkcs12);  // a missing or unreadable key is named before any work
    options.password = readPassword(arguments);
    options.osslsigncode = requiredProgram("osslsigncode", "osslsigncode");
    options.openssl = requiredProgram("openssl", "openssl");
  }
  return options;
}

void refuseSigningOptions(const Arguments& arguments) {
  std::vector<std::string> given = givenSigningOptions(arguments);
  if (!given.empty()) {
    refuseUsage(arguments.command, given.front() + ": a payload resource is no PE file and is not signed; give the "
                                   "signing options to 'kestav-onefile attach' (or to pack), which writes the "
                                   "executable");
  }
}

std::vector<GuardedInput> signingInputs(const Arguments& arguments) {
  std::vector<GuardedInput> inputs;
  if (!arguments.value("--sign-pkcs12").empty()) inputs.push_back({arguments.value("--sign-pkcs12"), "the --sign-pkcs12 key"});
  if (!arguments.value("--sign-password-file").empty()) {
    inputs.push_back({arguments.value("--sign-password-file"), "the --sign-password-file file"});
  }
  return inputs;
}

Signer::Signer(const SigningOptions& options) : options_(options), folder_("kestav-sign-") {
  if (!options_.pkcs12.empty()) checkKey();
}

std::string Signer::newPath(const std::string& extension) {
  // Names the packer makes, never the user's text: nothing in them for a
  // shell or a signer to read otherwise.
  return folder_.path(std::to_string(next_++) + extension);
}

std::vector<std::string> Signer::passwordArguments(const std::string& option, const std::string& passwordFile) {
  if (options_.password.empty()) return {option == "-readpass" ? "-pass" : "-passin", option == "-readpass" ? "" : "pass:"};
  return {option, option == "-readpass" ? passwordFile : "file:" + passwordFile};
}

void Signer::checkKey() {
  // The certificate of the key, through openssl: a wrong password and a
  // certificate that may not sign code are refused before any work
  // (osslsigncode would sign with any certificate).
  std::string certificate = folder_.path("signer.pem");
  ChildOutcome outcome;
  {
    PasswordFile password(folder_, options_.password);
    for (bool legacy : {false, true}) {
      std::vector<std::string> arguments = {options_.openssl, "pkcs12", "-in", options_.pkcs12, "-nokeys", "-clcerts",
                                            "-out", certificate};
      if (legacy) arguments.push_back("-legacy");  // older keys' algorithms (RC2, 3DES)
      std::vector<std::string> pass = passwordArguments("-passin", password.path());
      arguments.insert(arguments.end(), pass.begin(), pass.end());
      outcome = runCapturedProgram(arguments);
      if (outcome.succeeded || outcome.output.find("nvalid password") != std::string::npos) break;
    }
  }
  if (!outcome.succeeded) {
    std::string reason = outcome.output.find("nvalid password") != std::string::npos
                             ? "wrong password"
                             : signerReason(outcome.output);
    throw ProducerError(options_.pkcs12 + ": cannot be opened as a PKCS#12 key with the password given (" + reason +
                        ")");
  }
  ChildOutcome usage = runCapturedProgram(
      {options_.openssl, "x509", "-in", certificate, "-noout", "-ext", "keyUsage,extendedKeyUsage"});
  if (!usage.succeeded) {
    throw ProducerError(options_.pkcs12 + ": holds no certificate for its key (" + signerReason(usage.output) + ")");
  }
  // Without the extensions a certificate is good for every use; with them,
  // code signing must be among them.
  const std::string& text = usage.output;
  size_t extended = text.find("Extended Key Usage");
  if (extended != std::string::npos && text.find("Code Signing", extended) == std::string::npos &&
      text.find("Any Extended Key Usage", extended) == std::string::npos) {
    std::string uses = text.substr(text.find('\n', extended) + 1);
    uses.erase(0, uses.find_first_not_of(' '));
    throw ProducerError(options_.pkcs12 + ": its certificate may not sign code (its extended key usage is " +
                        signerReason(uses) + "); give a code-signing certificate");
  }
  size_t basic = text.find("X509v3 Key Usage");
  if (basic != std::string::npos && text.find("Digital Signature", basic) == std::string::npos) {
    throw ProducerError(options_.pkcs12 + ": its certificate may not sign code (its key usage lacks Digital "
                        "Signature); give a code-signing certificate");
  }
}

std::string Signer::signCopy(const ByteSource& source, const std::string& label, bool dll, uint16_t subsystem) {
  std::string in = newPath(peExtension(dll, subsystem));
  {
    OutputFile copy(in);
    copySource(source, copy);
    copy.commit();
  }
  return signFile(in, label);
}

std::string Signer::signFile(const std::string& in, const std::string& label) {
  std::string out = newPath(in.substr(in.rfind('.')));
  return options_.command.empty() ? signWithKey(in, out, label) : signWithCommand(in, out, label);
}

std::string Signer::signWithKey(const std::string& in, const std::string& out, const std::string& label) {
  PasswordFile password(folder_, options_.password);
  std::vector<std::string> arguments = {options_.osslsigncode, "sign", "-pkcs12", options_.pkcs12};
  std::vector<std::string> pass = passwordArguments("-readpass", password.path());
  arguments.insert(arguments.end(), pass.begin(), pass.end());
  arguments.insert(arguments.end(), {"-h", "sha256"});
  if (!options_.description.empty()) arguments.insert(arguments.end(), {"-n", options_.description});
  if (!options_.url.empty()) arguments.insert(arguments.end(), {"-i", options_.url});
  if (!options_.timestamp.empty()) arguments.insert(arguments.end(), {"-ts", options_.timestamp});
  arguments.insert(arguments.end(), {"-in", in, "-out", out});
  SignedInput given = describeInput(in);
  ChildOutcome outcome = runCapturedProgram(arguments);
  if (!outcome.succeeded) {
    std::string reason = signerReason(outcome.output);
    throw ProducerError(options_.pkcs12 + ": osslsigncode could not sign " + label + " (" + outcome.ending +
                        (reason.empty() ? "" : ": " + reason) + ")");
  }
  checkSigned(given, out, label, options_.pkcs12 + ": osslsigncode");
  return out;
}

std::string Signer::signWithCommand(const std::string& in, const std::string& out, const std::string& label) {
  const std::string& pattern = options_.command;
  bool separateOut = pattern.find("{out}") != std::string::npos;
  std::string line;
  for (size_t i = 0; i < pattern.size();) {
    if (pattern.compare(i, 4, "{in}") == 0) {
      line += quoteForShell(in);
      i += 4;
    } else if (pattern.compare(i, 5, "{out}") == 0) {
      line += quoteForShell(out);
      i += 5;
    } else {
      line += pattern[i++];
    }
  }
  std::string named = "--sign-command '" + pattern + "'";
  SignedInput given = describeInput(in);
  ChildOutcome outcome = runShellCommand(line);
  if (!outcome.succeeded) throw ProducerError(named + ": failed (" + outcome.ending + ") signing " + label);
  std::string result = separateOut ? out : in;
  checkSigned(given, result, label, named);
  return result;
}

SignedInput Signer::describeInput(const std::string& path) {
  FileSource file(path);
  SignedInput input;
  input.size = file.size();
  input.state = signatureStateOf(file);
  input.digest = unsignedDigest(file, input.size, input.state);
  return input;
}

void Signer::checkSigned(const SignedInput& input, const std::string& path, const std::string& label,
                         const std::string& signer) {
  std::optional<FileSource> file;
  try {
    file.emplace(path);
  } catch (const ProducerError&) {
    throw ProducerError(signer + ": gave no signed file for " + label + " (nothing was written where it should be)");
  }
  SignatureState state = signatureStateOf(*file);
  if (!state.peImage || !state.isSigned) {
    throw ProducerError(signer + ": gave no signed file for " + label + " (what it wrote is " +
                        (state.peImage ? "a PE image without a signature" : "no PE image") + ")");
  }
  // Signing adds the certificate table after the image and rewrites two
  // fields of the headers; every other byte must be the file given.
  bool same = file->size() >= input.size && state.certificateTableOffset >= input.size &&
              state.checksumOffset == input.state.checksumOffset &&
              state.securityEntryOffset == input.state.securityEntryOffset &&
              unsignedDigest(*file, input.size, state) == input.digest;
  if (!same) {
    throw ProducerError(signer + ": gave no signed file for " + label + " (what it wrote is another file than the "
                        "one given to sign, with a signature)");
  }
}

void signInnerFiles(FolderContents& contents, Signer& signer) {
  PinnedFolder folder(contents.canonicalFolder, contents.folderIdentity, contents.folder);
  for (FolderEntry& entry : contents.entries) {
    std::shared_ptr<const FileSource> opened = walkedFile(folder, entry);
    const FileSource& file = *opened;
    SignatureState state = signatureStateOf(file);
    if (!state.peImage || state.isSigned) continue;
    if (file.size() != entry.size) throw ProducerError(entry.hostPath + ": changed size while the folder was being packed");
    entry.packedCopy = signer.signCopy(file, entry.hostPath, state.dll, state.subsystem);
    uint64_t signedSize = FileSource(entry.packedCopy).size();
    contents.totalBytes += signedSize - entry.size;
    entry.size = signedSize;
  }
}

void writeSignedExecutable(Signer& signer, const std::string& unsignedPath, const std::string& label, ByteSink& out) {
  copySource(FileSource(signer.signFile(unsignedPath, label)), out);
}
