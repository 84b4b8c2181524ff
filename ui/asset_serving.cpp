/*
 * Turns a stored brotli stream back into its bytes, offering the decoder the whole input at once
 * and collecting the output in 16 KiB pieces until the stream ends or fails.
 */
#include "ui/asset_serving.h"

#include <brotli/decode.h>

#include <memory>

namespace norla::ui {

Result<std::vector<std::uint8_t>> decompress_asset(const shell::EmbeddedAsset& asset) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return fail("out of memory");

  std::vector<std::uint8_t> out;
  std::uint8_t chunk[16384];
  std::size_t available_in = asset.size;
  const std::uint8_t* next_in = asset.data;
  while (true) {
    std::size_t available_out = sizeof chunk;
    std::uint8_t* next_out = chunk;
    auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out,
                                                nullptr);
    // next_out marks the end of what this call wrote, so a partly filled chunk adds no stale
    // bytes.
    out.insert(out.end(), chunk, next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // The decoder stops at the stream's end and leaves further input unread.
        if (available_in != 0) return fail("trailing data after the brotli stream");
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // No input is held back, so a request for more means the stream is cut short or empty.
        return fail("truncated brotli stream");
      case BROTLI_DECODER_RESULT_ERROR:
        return fail(std::string("corrupt brotli stream: ") +
                    BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
    }
  }
}

}  // namespace norla::ui
