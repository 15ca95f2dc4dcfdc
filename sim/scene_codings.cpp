#include "sim/scene_codings.h"

#include <algorithm>

namespace sim {
namespace {

uint8_t Luma(Rgb c) {
    return uint8_t((77 * c.r + 150 * c.g + 29 * c.b + 128) >> 8);
}

// The offset keeps the sum positive, so the shift rounds like a division.
uint8_t Chroma(int weighted) {
    return uint8_t(std::min((weighted + 128 * 256 + 128) >> 8, 255));
}
uint8_t ChromaU(Rgb c) {
    return Chroma(-43 * c.r - 85 * c.g + 128 * c.b);
}
uint8_t ChromaV(Rgb c) {
    return Chroma(128 * c.r - 107 * c.g - 21 * c.b);
}

// The camera's 16-bit samples hold 12 significant bits, most significant aligned: the 8-bit level
// widened by repeating its top bits, so the low byte (level AND 0xF0) differs from the high byte
// for most levels and a reader that swaps the two bytes shows it.
uint16_t Wide(uint8_t level) {
    const uint16_t twelveBits = uint16_t(level << 4 | level >> 4);
    return uint16_t(twelveBits << 4);
}
uint16_t SignedWide(uint8_t level) {
    return uint16_t(Wide(level) >> 1);
}
void StoreWide(uint8_t* out, uint16_t value) {
    out[0] = uint8_t(value >> 8);
    out[1] = uint8_t(value);
}
uint16_t LoadWide(const uint8_t* in) {
    return uint16_t(in[0] << 8 | in[1]);
}

void EncodeMono8(const Rgb* px, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i)
        out[i] = Luma(px[i]);
}
void EncodeMono16(const Rgb* px, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i)
        StoreWide(out + 2 * i, Wide(Luma(px[i])));
}
void EncodeSMono16(const Rgb* px, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i)
        StoreWide(out + 2 * i, SignedWide(Luma(px[i])));
}
void EncodeYuv411(const Rgb* px, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; i += 4, out += 6) {
        const uint8_t bytes[6] = {ChromaU(px[i]), Luma(px[i]),     Luma(px[i + 1]),
                                  ChromaV(px[i]), Luma(px[i + 2]), Luma(px[i + 3])};
        std::copy(bytes, bytes + 6, out);
    }
}
void EncodeYuv422(const Rgb* px, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; i += 2, out += 4) {
        out[0] = ChromaU(px[i]);
        out[1] = Luma(px[i]);
        out[2] = ChromaV(px[i]);
        out[3] = Luma(px[i + 1]);
    }
}
void EncodeYuv444(const Rgb* px, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i, out += 3) {
        out[0] = ChromaU(px[i]);
        out[1] = Luma(px[i]);
        out[2] = ChromaV(px[i]);
    }
}
void EncodeRgb8(const Rgb* px, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i, out += 3) {
        out[0] = px[i].r;
        out[1] = px[i].g;
        out[2] = px[i].b;
    }
}
template <uint16_t (*Scale)(uint8_t)> void EncodeRgb16(const Rgb* px, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i, out += 6) {
        StoreWide(out, Scale(px[i].r));
        StoreWide(out + 2, Scale(px[i].g));
        StoreWide(out + 4, Scale(px[i].b));
    }
}
void EncodeRaw8(const Rgb* px, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i)
        out[i] = px[i].r;
}
void EncodeRaw16(const Rgb* px, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i)
        StoreWide(out + 2 * i, Wide(px[i].r));
}

// By IIDC coding number.
constexpr CodingLayout kLayouts[kColorCodingCount] = {
    {1, 1, EncodeMono8, false},             // Mono8
    {4, 6, EncodeYuv411, false},            // YUV411
    {2, 4, EncodeYuv422, false},            // YUV422
    {1, 3, EncodeYuv444, false},            // YUV444
    {1, 3, EncodeRgb8, false},              // RGB8
    {1, 2, EncodeMono16, false},            // Mono16
    {1, 6, EncodeRgb16<Wide>, false},       // RGB16
    {1, 2, EncodeSMono16, false},           // SMono16
    {1, 6, EncodeRgb16<SignedWide>, false}, // SRGB16
    {1, 1, EncodeRaw8, true},               // Raw8
    {1, 2, EncodeRaw16, true},              // Raw16
};

// Where the luminance (or the sample) of a pixel lies: the group's byte offset plus, by the pixel's
// place in its group, the offset of its Y byte (or of the high byte of its sample or green).
struct LevelPlace {
    uint32_t offsetInGroup[4];
    bool signedWide; // a signed 16-bit sample: 0..32767
};
constexpr LevelPlace kLevelPlaces[kColorCodingCount] = {
    {{0}, false},          // Mono8
    {{1, 2, 4, 5}, false}, // YUV411
    {{1, 3}, false},       // YUV422
    {{1}, false},          // YUV444
    {{1}, false},          // RGB8: green (the blocks are grey)
    {{0}, false},          // Mono16
    {{2}, false},          // RGB16: green
    {{0}, true},           // SMono16
    {{2}, true},           // SRGB16: green
    {{0}, false},          // Raw8
    {{0}, false},          // Raw16
};

} // namespace

const CodingLayout* LayoutOf(ColorCoding coding) {
    const auto index = static_cast<size_t>(coding);
    return index < kColorCodingCount ? &kLayouts[index] : nullptr;
}

bool LevelAt(ColorCoding coding, const uint8_t* frame, uint64_t imageBytes, uint64_t pixel, uint8_t& level) {
    const CodingLayout* layout = LayoutOf(coding);
    if (!layout)
        return false;
    const LevelPlace& place = kLevelPlaces[static_cast<size_t>(coding)];
    const uint64_t offset =
        pixel / layout->pixels * layout->bytes + place.offsetInGroup[pixel % layout->pixels];
    if (offset + (place.signedWide ? 2 : 1) > imageBytes)
        return false;
    level = place.signedWide ? uint8_t(LoadWide(frame + offset) >> 7) : frame[offset];
    return true;
}

} // namespace sim
