#include "producer/payload/frame_writer.h"

// ZSTD_getFrameProgression, for the progress of the compressed work.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <cstdio>
#include <thread>

#include "producer/host/errors.h"

int resolvedThreads(const FrameSettings& settings) {
  if (settings.threads > 0) return settings.threads;
  unsigned processors = std::thread::hardware_concurrency();
  return processors > 0 ? static_cast<int>(processors) : 1;
}

static void check(size_t result, const char* what) {
  if (ZSTD_isError(result)) {
    throw ProducerError(std::string("zstd: ") + what + ": " + ZSTD_getErrorName(result));
  }
}

ZstdFrameWriter::ZstdFrameWriter(const FrameSettings& settings, ByteSink& out, FrameProgress progress)
    : context_(ZSTD_createCCtx()), out_(out), progress_(std::move(progress)), buffer_(ZSTD_CStreamOutSize()) {
  if (!context_) throw ProducerError("zstd: cannot allocate a compression context");
  if (settings.level < ZSTD_minCLevel() || settings.level > ZSTD_maxCLevel() || settings.level == 0) {
    ZSTD_freeCCtx(context_);
    throw ProducerError("--level " + std::to_string(settings.level) + ": zstd levels run from " +
                        std::to_string(ZSTD_minCLevel()) + " to " + std::to_string(ZSTD_maxCLevel()) +
                        " (0 excluded)");
  }
  try {
    check(ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, settings.level), "level");
    // The header that the launcher relies on: window 2^27, no content size,
    // no dictionary; the checksum as asked.
    check(ZSTD_CCtx_setParameter(context_, ZSTD_c_windowLog, kFrameWindowLog), "window");
    check(ZSTD_CCtx_setParameter(context_, ZSTD_c_contentSizeFlag, 0), "content size flag");
    check(ZSTD_CCtx_setParameter(context_, ZSTD_c_checksumFlag, settings.checksum ? 1 : 0), "checksum flag");
    check(ZSTD_CCtx_setParameter(context_, ZSTD_c_dictIDFlag, 0), "dictionary flag");
    check(ZSTD_CCtx_setParameter(context_, ZSTD_c_enableLongDistanceMatching,
                                 settings.longDistance ? 1 : 0), "long-distance matching");
    if (settings.longDistance) {
      check(ZSTD_CCtx_setParameter(context_, ZSTD_c_ldmHashLog, kFrameLdmHashLog), "long-distance hash log");
      check(ZSTD_CCtx_setParameter(context_, ZSTD_c_ldmHashRateLog, kFrameLdmHashRateLog), "long-distance rate");
      check(ZSTD_CCtx_setParameter(context_, ZSTD_c_ldmMinMatch, kFrameLdmMinMatch), "long-distance match");
      check(ZSTD_CCtx_setParameter(context_, ZSTD_c_ldmBucketSizeLog, kFrameLdmBucketSizeLog),
            "long-distance buckets");
    }
    // At least one worker even for --threads 1: zstd's output is the same
    // for every worker count from one up, but differs without workers, and
    // the same folder must give the same bytes on every machine.
    if (ZSTD_isError(ZSTD_CCtx_setParameter(context_, ZSTD_c_nbWorkers, resolvedThreads(settings)))) {
      // A libzstd built without multithreading: the frame is as valid, but
      // its bytes differ from those of a multithreaded build.
      std::fputs("kestav-onefile: warning: this zstd library has no multithreading; the output is "
                 "valid but not byte-identical to that of a multithreaded build\n", stderr);
    } else {
      check(ZSTD_CCtx_setParameter(context_, ZSTD_c_jobSize, kFrameJobBytes), "job size");
      check(ZSTD_CCtx_setParameter(context_, ZSTD_c_overlapLog, kFrameOverlapLog), "overlap");
    }
  } catch (...) {
    ZSTD_freeCCtx(context_);
    throw;
  }
}

ZstdFrameWriter::~ZstdFrameWriter() { ZSTD_freeCCtx(context_); }

void ZstdFrameWriter::drive(const uint8_t* data, size_t size, int mode) {
  ZSTD_inBuffer input{data, size, 0};
  while (true) {
    ZSTD_outBuffer output{buffer_.data(), buffer_.size(), 0};
    size_t left = ZSTD_compressStream2(context_, &output, &input, static_cast<ZSTD_EndDirective>(mode));
    check(left, "compression failed");
    if (output.pos) out_.write(buffer_.data(), output.pos);
    if (progress_) progress_(ZSTD_getFrameProgression(context_).consumed);
    if (mode == ZSTD_e_end ? left == 0 : input.pos == input.size) break;
  }
}

void ZstdFrameWriter::write(const uint8_t* data, size_t size) {
  // Always ZSTD_e_continue: a first call with ZSTD_e_end would let zstd take
  // the input's size as known and shrink the window or go single-segment.
  // The first call always goes through, even empty, so that zstd starts
  // the frame with the size unknown.
  if (!started_) drive(nullptr, 0, ZSTD_e_continue);
  started_ = true;
  if (size == 0) return;
  // The stream's last byte reaches zstd only with ZSTD_e_end. With worker
  // threads, a stream that ends exactly on a job boundary would otherwise
  // end the frame in one of two ways, depending on whether a worker was
  // free to take that last full job before finish(): as a last block of
  // data, or followed by an empty last block. Held back, the last job
  // always holds at least that byte and always carries the last block.
  if (holdingByte_) drive(&heldByte_, 1, ZSTD_e_continue);
  if (size > 1) drive(data, size - 1, ZSTD_e_continue);
  heldByte_ = data[size - 1];
  holdingByte_ = true;
}

void ZstdFrameWriter::finish() {
  write(nullptr, 0);
  drive(holdingByte_ ? &heldByte_ : nullptr, holdingByte_ ? 1 : 0, ZSTD_e_end);
  holdingByte_ = false;
}
