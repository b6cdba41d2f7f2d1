/*
 * Hides zlib's z_stream behind a forward-declared struct, so that only this file includes zlib.
 * The calls go in order: begin starts or restarts a stream, step is called for each piece of
 * input, and end releases the stream; the destructor calls end. crc32Update splits long buffers
 * for zlib's CRC routine.
 */
#include "raw_inflate.h"

#include <zlib.h>

#include <cstring>

struct RawInflater::Stream {
  z_stream z;
};

// A zeroed stream has null allocator fields, which makes zlib use its default allocators.
RawInflater::RawInflater() : stream_(new Stream) { std::memset(&stream_->z, 0, sizeof(stream_->z)); }

RawInflater::~RawInflater() { end(); }

bool RawInflater::begin() {
  // Ends any earlier stream first, so calling begin again frees the old state before a new one
  // starts.
  end();
  std::memset(&stream_->z, 0, sizeof(stream_->z));
  // Negative window bits select raw deflate with no header or trailer, and a 32 KiB window.
  started_ = inflateInit2(&stream_->z, -MAX_WBITS) == Z_OK;
  return started_;
}

RawInflater::Step RawInflater::step(const uint8_t* in, size_t inLength, size_t& consumed, uint8_t* out,
                                    size_t outCapacity, size_t& produced) {
  consumed = produced = 0;
  if (!started_) return Step::Error;
  z_stream& z = stream_->z;
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(inLength);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(outCapacity);
  const int result = inflate(&z, Z_NO_FLUSH);
  consumed = inLength - z.avail_in;
  produced = outCapacity - z.avail_out;
  if (result == Z_STREAM_END) return Step::StreamEnd;
  // No progress possible is not a fault of the stream: the caller decides
  // whether input is missing.
  if (result == Z_OK || result == Z_BUF_ERROR) return Step::Ok;
  return Step::Error;
}

void RawInflater::end() {
  // Only a started stream is ended, so end after end, or the destructor after end, does nothing
  // more.
  if (started_) inflateEnd(&stream_->z);
  started_ = false;
}

uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t length) {
  while (length > 0) {
    // zlib's crc32 takes a uInt length, so the data goes in pieces of at most 1 GiB; for example,
    // 3 GiB takes three calls.
    const uInt piece = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
    crc = static_cast<uint32_t>(crc32(crc, data, piece));
    data += piece;
    length -= piece;
  }
  return crc;
}
