// Writes the starting corpora of the cache readers' fuzz targets:
//   <out>/completion_record/  records of the stand-in's tree (cache_stand_in.h),
//                             sound and with each kind of damage
//   <out>/mode_record/        mode records, sound and damaged
// built from the format header's fields by the unit tests' record builder.
//
//   make_cache_seeds OUT_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/unit/cache/record_builder.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps a 0x0A byte in a record from being expanded to CR LF on Windows. A seed of the
// same name is overwritten.
void write(const fs::path& directory, const std::string& name, const std::string& bytes) {
  fs::create_directories(directory);
  std::ofstream(directory / name, std::ios::binary) << bytes;
}

CompletionRecordParts soundCompletion() {
  CompletionRecordParts parts;
  parts.digest = "0123456789abcdef";
  parts.mainName = u"app.exe";
  parts.blocks = {
      {u"", {{u"app.exe", kCompletionKindFile, 10, 100}, {u"lib", kCompletionKindDirectory, 0, 0}}},
      {u"lib", {{u"x.dll", kCompletionKindFile, 11, 200}}},
  };
  return parts;
}

ModeRecordParts soundMode() {
  ModeRecordParts parts;
  parts.digest = "0123456789abcdef";
  parts.templateText = u"{LOCAL_APPDATA}\\kestav-onefile\\app-0123456789abcdef";
  return parts;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_cache_seeds OUT_DIR\n");
    return 2;
  }
  fs::path completion = fs::path(argv[1]) / "completion_record";
  fs::path mode = fs::path(argv[1]) / "mode_record";

  write(completion, "sound", completionRecordBytes(soundCompletion()));
  CompletionRecordParts parts = soundCompletion();
  // Still sound: block "lib" lists x.dll, and the top block lists lib.
  parts.mainName = u"lib\\x.dll";
  write(completion, "main-in-a-directory", completionRecordBytes(parts));
  parts = soundCompletion();
  parts.mainName = u"..\\other\\app.exe";
  write(completion, "main-climbing-out", completionRecordBytes(parts));
  parts = soundCompletion();
  parts.blocks[1].relative = u"..\\other\\lib";
  write(completion, "block-outside", completionRecordBytes(parts));
  parts = soundCompletion();
  // At the smallest item size of 24 bytes, this many would take about 51 GB.
  parts.itemCountOverride = 0x7FFFFFFF;
  write(completion, "item-count-beyond-the-size", completionRecordBytes(parts));
  parts = soundCompletion();
  parts.itemCountOverride = 1;  // fewer than the blocks hold
  write(completion, "item-count-short", completionRecordBytes(parts));
  parts = soundCompletion();
  // The second block's bytes are left over after the one counted.
  parts.blockCountOverride = 1;
  write(completion, "block-count-short", completionRecordBytes(parts));
  parts = soundCompletion();
  std::swap(parts.blocks[0].items[0], parts.blocks[0].items[1]);
  write(completion, "items-out-of-order", completionRecordBytes(parts));
  std::string sound = completionRecordBytes(soundCompletion());
  // Leaves 3 of the 8 bytes of the last item's write time.
  write(completion, "cut-off", sound.substr(0, sound.size() - 5));

  write(mode, "sound", modeRecordBytes(soundMode()));
  ModeRecordParts modeParts = soundMode();
  // Only the count changes: 65535 units and the zero unit would need 26 + 2 * 65536 = 131098
  // bytes.
  modeParts.unitsOverride = 0xFFFF;
  write(mode, "length-beyond-the-record", modeRecordBytes(modeParts));
  modeParts = soundMode();
  modeParts.terminated = false;
  write(mode, "unterminated", modeRecordBytes(modeParts));
  modeParts = soundMode();
  modeParts.templateText = std::u16string(4096, u'x');  // one unit more than a path holds
  write(mode, "template-longer-than-a-path", modeRecordBytes(modeParts));
  modeParts = soundMode();
  // cacheIsDigestDigit takes 'a' to 'f' only.
  modeParts.digest = "0123456789ABCDEF";
  write(mode, "upper-case-digest", modeRecordBytes(modeParts));
  return 0;
}
