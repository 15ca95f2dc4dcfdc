/*
 * Holds the nine colour-matrix entries and the pointer register to them. PowerUp restores the
 * constructor's matrix from powerUp_.
 */
#include "sim/blocks/color_matrix_block.h"

#include "sim/camera_layout.h"
#include "sim/iidc_registers.h"

namespace sim {
namespace {

constexpr uint32_t kPointer = layout::kMakerBlock + 0x570; // quadlet offset of the matrix

} // namespace

ColorMatrixBlock::ColorMatrixBlock(const std::array<int32_t, 9>& matrix)
    : powerUp_(matrix), matrix_(matrix) {}

std::vector<AddressRange> ColorMatrixBlock::Ranges() const {
    return {{kPointer, 4}, {layout::kColorMatrix, 4 * 9}};
}

std::vector<NamedRegister> ColorMatrixBlock::Registers() const {
    std::vector<NamedRegister> registers{{"ColorMatrixOffset", kPointer, false}};
    for (uint32_t i = 0; i < 9; ++i)
        registers.push_back({"ColorMatrix." + std::to_string(i), layout::kColorMatrix + 4 * i, true});
    return registers;
}

NTSTATUS ColorMatrixBlock::Read(uint32_t address, uint32_t& value, const AccessContext&) {
    // Signed entries read as their two's-complement bits: -64 reads 0xFFFFFFC0.
    value = address == kPointer ? iidc::QuadletOffset(layout::kColorMatrix)
                                : uint32_t(matrix_[(address - layout::kColorMatrix) / 4]);
    return STATUS_SUCCESS;
}

NTSTATUS ColorMatrixBlock::Write(uint32_t address, uint32_t value, const AccessContext&) {
    // Writes to the pointer are dropped; any other address picks entry (address - base) / 4, so
    // base + 8 sets entry 2.
    if (address != kPointer)
        matrix_[(address - layout::kColorMatrix) / 4] = int32_t(value);
    return STATUS_SUCCESS;
}

} // namespace sim
