#pragma once
// zlib's raw deflate decoder (no zlib or gzip header, as ZIP entries carry
// it) and its CRC-32, for the sketch, which never sees zlib itself.

#include <cstddef>
#include <cstdint>
#include <memory>

class RawInflater {
public:
  enum class Step { Ok, StreamEnd, Error };

  RawInflater();
  ~RawInflater();
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;

  // Starts a fresh stream; false when the decoder could not start.
  bool begin();
  // Decodes from in[0..inLength) into out[0..outCapacity) without flushing;
  // `consumed` and `produced` say how far it got. Ok may produce nothing when
  // the input is used up.
  Step step(const uint8_t* in, size_t inLength, size_t& consumed, uint8_t* out, size_t outCapacity,
            size_t& produced);
  void end();

private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
  bool started_ = false;
};

// The CRC-32 of ZIP and PNG, continued over `data`; start from 0.
uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t length);
