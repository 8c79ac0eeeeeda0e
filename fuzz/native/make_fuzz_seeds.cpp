// Writes the starting corpora of the launcher's fuzz targets:
//   <out>/entry_stream/   5 setup bytes and an entry stream (fuzz_entry_stream.cpp)
//   <out>/payload_frame/  compressed regions (fuzz_payload_frame.cpp)
// from a table of hand-made streams (every edge of the format that the
// extraction has to meet) and from real files given on the command line,
// which are carried as entry data (Windows executables, the project's own
// sources).
//
//   make_fuzz_seeds OUT_DIR [FILE...]
#include <zstd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string name(const std::u16string& units) {
  std::string out;
  for (char16_t unit : units) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  out.append(2, '\0');
  return out;
}

std::string size64(uint64_t value) {
  std::string out;
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::string entry(const std::u16string& path, const std::string& data) {
  return name(path) + size64(data.size()) + data;
}

const std::string kEnd(2, '\0');

std::string pattern(size_t length) {
  std::string out(length, '\0');
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>((i * 131) ^ (i >> 9));
  return out;
}

std::string frame(const std::string& content, int level, bool checksum, bool contentSize) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, checksum ? 1 : 0);
  ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, contentSize ? 1 : 0);
  std::string out(ZSTD_compressBound(content.size()) + 64, '\0');
  size_t written = contentSize
                       ? ZSTD_compress2(context, out.data(), out.size(), content.data(), content.size())
                       : 0;
  if (!contentSize) {
    // Streaming, so that the header declares no content size, as the packer
    // writes it.
    ZSTD_inBuffer input{content.data(), content.size(), 0};
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    while (ZSTD_compressStream2(context, &output, &input, ZSTD_e_end) != 0) {
    }
    written = output.pos;
  }
  ZSTD_freeCCtx(context);
  out.resize(written);
  return out;
}

std::string skippable(const std::string& data) {
  std::string out = "\x50\x2A\x4D\x18";
  uint32_t length = static_cast<uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) out += static_cast<char>((length >> (8 * i)) & 0xFF);
  return out + data;
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const fs::path& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > limit) bytes.resize(limit);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds OUT_DIR [FILE...]\n");
    return 2;
  }
  fs::path out = argv[1];
  fs::create_directories(out / "entry_stream");
  fs::create_directories(out / "payload_frame");

  std::vector<std::string> streams = {
      kEnd,
      entry(u"app.exe", "MZ") + kEnd,
      entry(u"app.exe", "") + kEnd,
      entry(u"app.exe", "x") + entry(u"lib\\pkg\\m.dat", "data") + entry(u"lib\\a.dll", "a") + kEnd,
      entry(u"bin\\app.exe", pattern(32768)) + entry(u"d\\e\\f\\g.txt", pattern(32769)) + kEnd,
      entry(u"app.exe", pattern(65536)) + kEnd,
      entry(u"app.exe", "one") + entry(u"App.EXE", "two") + entry(u"app.exe", "three") + kEnd,
      entry(u"a", "file") + entry(u"a\\b", "below a file") + kEnd,
      entry(u"dir\\x", "x") + entry(u"dir", "a directory in the way") + kEnd,
      entry(u"Lib\\x", "x") + entry(u"lib\\y", "y") + kEnd,
      entry(u"fwd/slash.txt", "x") + kEnd,
      entry(u"..\\escape.txt", "x") + kEnd,
      entry(u"a\\..\\..\\escape.txt", "x") + kEnd,
      entry(u"C:\\absolute.txt", "x") + kEnd,
      entry(u"file.txt:stream", "x") + kEnd,
      entry(u"\\leading.txt", "x") + kEnd,
      entry(u"app.exe", "x") + entry(u"nul", "device") + kEnd,
      entry(u"trail. \\x.txt", "x") + kEnd,
      entry(u"app.exe", "x") + entry(u".. ", "parent, once trimmed") + kEnd,
      entry(u".", "x") + kEnd,
      entry(u"\u00e9\u4e2d\U0001F600.txt", "unicode") + kEnd,
      entry(std::u16string(1023, u'n'), "longest name") + kEnd,
      entry(std::u16string(1024, u'n'), "name too long") + kEnd,
      entry(u"app.exe", "x") + "after the end marker",
      name(u"cut"),
      name(u"cut") + size64(10) + "short",
      name(u"app.exe") + size64(UINT64_MAX),
      "\x41",
  };
  std::vector<std::string> real;
  for (int i = 2; i < argc; ++i) real.push_back(readFile(argv[i], 256 * 1024));
  if (!real.empty()) {
    std::string stream;
    for (size_t i = 0; i < real.size(); ++i) {
      std::u16string path = i == 0 ? u"app.exe" : u"lib\\file" + std::u16string(1, u'a' + i % 26) + u".dll";
      stream += entry(path, real[i]);
    }
    streams.push_back(stream + kEnd);
  }

  // The setup bytes of fuzz_entry_stream: a few target lengths, with and
  // without the padding entry and the small disk.
  const std::string setups[] = {std::string("\0\0\0\0\0", 5), std::string("\x08\x00\x08\0\0", 5),
                                std::string("\x18\xF0\x07\x40\x00", 5), std::string("\x07\0\0\0\0", 5),
                                std::string("\x03\0\0\0\0", 5)};
  int count = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    const std::string& setup = setups[i % (sizeof setups / sizeof setups[0])];
    if (streams[i].size() <= 16384) {
      writeFile(out / "entry_stream" / ("seed" + std::to_string(count++)), setup + streams[i]);
    }
    writeFile(out / "entry_stream" / ("seed" + std::to_string(count++)), std::string(5, '\0') + streams[i]);
  }
  count = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    const std::string& s = streams[i];
    std::string plain = frame(s, 3, false, false);
    writeFile(out / "payload_frame" / ("seed" + std::to_string(count++)), plain);
    if (i % 3 == 0) {
      writeFile(out / "payload_frame" / ("seed" + std::to_string(count++)), frame(s, 19, true, true));
      writeFile(out / "payload_frame" / ("seed" + std::to_string(count++)),
                skippable("skip me") + frame(s.substr(0, s.size() / 2), 1, false, false) +
                    frame(s.substr(s.size() / 2), 1, true, false) + size64(3 + plain.size()));
      writeFile(out / "payload_frame" / ("seed" + std::to_string(count++)), plain.substr(0, plain.size() / 2));
    }
  }
  return 0;
}
