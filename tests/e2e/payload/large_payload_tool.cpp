// large_payload_tool.exe: writes a launcher whose payload holds about
// SIZE_MIB mebibytes of mixed data, for measuring memory and time of large
// launches by hand (it is no test: such a launch takes too long for the
// suite). The entry stream is compressed as it is generated, so the tool
// holds only the compressed frame.
//
// usage: large_payload_tool.exe OUTPUT.exe SIZE_MIB [NOISE_PERCENT]
//   NOISE_PERCENT  share of 64 KiB blocks that are random bytes (default 25);
//                  the others are text-like or runs of one byte
#include <stdio.h>
#include <stdlib.h>
#include <zstd.h>

#include <string>

#include "tests/harness/launcher_fixture.h"
#include "tests/harness/scratch.h"

namespace {

struct FrameWriter {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  std::string frame;
  std::string buffer = std::string(ZSTD_CStreamOutSize(), '\0');

  FrameWriter() {
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 1);
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, 27);
  }
  void add(const std::string& bytes, ZSTD_EndDirective directive = ZSTD_e_continue) {
    ZSTD_inBuffer input = {bytes.data(), bytes.size(), 0};
    for (;;) {
      ZSTD_outBuffer output = {buffer.data(), buffer.size(), 0};
      size_t left = ZSTD_compressStream2(context, &output, &input, directive);
      frame.append(buffer.data(), output.pos);
      if (ZSTD_isError(left)) {
        fprintf(stderr, "compression failed\n");
        exit(1);
      }
      if (input.pos == input.size && (directive == ZSTD_e_continue || left == 0)) return;
    }
  }
};

std::string mixedBlock(uint64_t* state, unsigned noisePercent) {
  std::string block(65536, '\0');
  auto next = [state] {
    *state ^= *state << 13;
    *state ^= *state >> 7;
    *state ^= *state << 17;
    return *state;
  };
  unsigned kind = next() % 100;
  if (kind < noisePercent) {
    for (char& c : block) c = static_cast<char>(next());
  } else if (kind < noisePercent + (100 - noisePercent) / 2) {
    static const char words[] = "the payload is read in place and never copied ";
    for (size_t i = 0; i < block.size(); ++i) {
      block[i] = (next() % 16 == 0) ? static_cast<char>('A' + next() % 26) : words[i % 47];
    }
  } else {
    block.assign(block.size(), static_cast<char>(next()));
  }
  return block;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: large_payload_tool.exe OUTPUT.exe SIZE_MIB [NOISE_PERCENT]\n");
    return 2;
  }
  uint64_t total = static_cast<uint64_t>(_wtoi(argv[2])) << 20;
  unsigned noise = argc > 3 ? static_cast<unsigned>(_wtoi(argv[3])) : 25;
  FrameWriter writer;
  uint64_t state = 0x2545F4914F6CDD1Dull;
  writer.add(encodeName(L"app.exe") + encodeSize(65536) + mixedBlock(&state, noise));
  // Files of 1 to 32 MiB in a few directories, until the size is reached.
  uint64_t written = 65536;
  for (unsigned file = 0; written < total; ++file) {
    uint64_t blocks = 16 * (1 + file % 32);
    uint64_t size = std::min<uint64_t>(blocks * 65536, (total - written + 65535) / 65536 * 65536);
    std::wstring name = L"data\\set" + std::to_wstring(file % 7) + L"\\file" +
                        std::to_wstring(file) + L".bin";
    writer.add(encodeName(name) + encodeSize(size));
    for (uint64_t b = 0; b < size / 65536; ++b) writer.add(mixedBlock(&state, noise));
    written += size;
  }
  writer.add(std::string(2, '\0'), ZSTD_e_end);
  std::string resource = payloadResource(writer.frame);
  if (!writeExecutableWithResource(stubPath(), argv[1], &resource)) {
    fprintf(stderr, "could not write %s\n", narrow(argv[1]).c_str());
    return 1;
  }
  printf("decompressed %llu bytes, compressed %llu bytes\n",
         static_cast<unsigned long long>(written + 2),
         static_cast<unsigned long long>(writer.frame.size()));
  return 0;
}
