#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Reads a fuzz input as a script: one byte at a time, and runs of bytes with their length in
// front. Past the end every read gives zeros, so a script simply stops doing anything new.
class FuzzReader {
public:
    FuzzReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool AtEnd() const { return pos_ >= size_; }
    std::uint8_t Byte() { return AtEnd() ? 0 : data_[pos_++]; }
    // A length byte (at most `max`), then that many bytes, copied.
    QByteArray Bytes(std::uint8_t max = 255) {
        std::size_t length = Byte() % (std::size_t(max) + 1);
        length = length < size_ - pos_ ? length : size_ - pos_;
        QByteArray bytes(reinterpret_cast<const char*>(data_ + pos_), qsizetype(length));
        pos_ += length;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};
