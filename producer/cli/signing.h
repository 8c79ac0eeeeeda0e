// Signing at pack time: the signing options of pack and attach, and the
// signer that signs copies of PE images in a private folder, through
// osslsigncode with a PKCS#12 key or through the user's own command.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "producer/cli/command_table.h"
#include "producer/cli/output_guard.h"
#include "producer/host/byte_io.h"
#include "producer/host/private_folder.h"
#include "producer/payload/folder_walk.h"
#include "producer/pe/signature_state.h"

struct SigningOptions {
  std::string pkcs12;     // --sign-pkcs12, or "" with --sign-command
  std::string password;   // from the variable or the file; never printed, never on a command line
  std::string timestamp, description, url;
  std::string command;    // --sign-command
  bool inner = true;      // not --no-sign-inner
  std::string osslsigncode, openssl;  // found on PATH for --sign-pkcs12
};

// The rows of the signing options; `withInner` adds --no-sign-inner.
std::vector<OptionRow> signingOptionRows(bool withInner);

// The signing options given, or nullopt when none is. Refuses (usage,
// status 2) options that do not go together, a command without {in}, a
// password variable that is not set, a password of more than one line, a
// missing osslsigncode or openssl (saying how to install them, or to use
// --sign-command).
std::optional<SigningOptions> readSigningOptions(const Arguments& arguments);

// For payload: refuses every signing option, saying where signing belongs.
void refuseSigningOptions(const Arguments& arguments);

// The files that signing reads, which no output may replace.
std::vector<GuardedInput> signingInputs(const Arguments& arguments);

// A file given to a signer: what the signed file must still be.
struct SignedInput {
  uint64_t size = 0;
  SignatureState state;
  std::array<uint8_t, 32> digest{};  // of its bytes, the fields that signing rewrites read as zero
};

class Signer {
 public:
  // Makes the private folder. With a key, checks at once that it opens
  // with the password and that its certificate may sign code (ProducerError
  // naming the key file otherwise).
  explicit Signer(const SigningOptions& options);

  // Signs a copy of the PE image `source` and returns the path of the
  // signed copy, which the signer checked to be a PE image with a
  // signature. `label` names the file in messages; `dll` and `subsystem`
  // give the copy the extension of its kind, which some signers go by.
  std::string signCopy(const ByteSource& source, const std::string& label, bool dll, uint16_t subsystem);
  // Signs the file `in`, a path that newPath() gave, the same way.
  std::string signFile(const std::string& in, const std::string& label);

  // A new path in the private folder, ending in `extension`.
  std::string newPath(const std::string& extension);

 private:
  std::string signWithKey(const std::string& in, const std::string& out, const std::string& label);
  std::string signWithCommand(const std::string& in, const std::string& out, const std::string& label);
  void checkKey();
  SignedInput describeInput(const std::string& path);
  // Throws ProducerError "SIGNER: gave no signed file for LABEL (...)" unless
  // `path` is a PE image with a signature whose other bytes are `input`'s.
  void checkSigned(const SignedInput& input, const std::string& path, const std::string& label,
                   const std::string& signer);
  std::vector<std::string> passwordArguments(const std::string& option, const std::string& passwordFile);

  const SigningOptions& options_;
  PrivateFolder folder_;
  unsigned next_ = 0;
};

// Signs, as copies, every entry of `contents` that is a PE image without a
// signature (told by its bytes, not its name); entries that carry one, and
// every other file, are packed as they are. The signed copies' bytes are
// packed under the entries' names (FolderEntry::packedCopy).
void signInnerFiles(FolderContents& contents, Signer& signer);

// Signs the finished executable at `unsignedPath` (a path of
// Signer::newPath) and writes the signed
// bytes to `out`. `label` names the executable in messages.
void writeSignedExecutable(Signer& signer, const std::string& unsignedPath, const std::string& label, ByteSink& out);
