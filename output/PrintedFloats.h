#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "output/GeneralNumber.h"

// The texts of floats written lately in general notation with six digits
// (formatGeneral's text, which depends on the value's bits alone), kept by
// a hash of the bits with one value per slot: the values of statistics files
// come back from line to line and site to site, and a text found here is
// copied instead of written anew. Owned by its writer; about 1 MiB.
class PrintedFloats {
public:
    PrintedFloats() : slots_(size_t{1} << slotBits, Slot{}) {}

    // Writes `value` as formatGeneral(out, value, 6) does into `out`, which
    // holds generalRoom characters (any of them may be overwritten), and
    // returns the number of characters written.
    size_t write(char* out, float value) {
        const uint32_t bits = std::bit_cast<uint32_t>(value);
        Slot& slot = slots_[(bits * 2654435761u) >> (32 - slotBits)];
        if (slot.length > 0 && slot.bits == bits) {
            std::memcpy(out, slot.text, sizeof slot.text);
            return slot.length;
        }
        const size_t length = formatGeneral(out, value, 6);
        std::memcpy(slot.text, out, sizeof slot.text);
        slot.length = length <= sizeof slot.text ? static_cast<uint8_t>(length) : 0;
        slot.bits = bits;
        return length;
    }

private:
    // Plain data, so that the table starts as zeros in one pass.
    struct Slot {
        uint32_t bits;
        // 0: nothing kept.
        uint8_t length;
        char text[11];
    };
    static_assert(generalRoom >= sizeof(Slot::text));
    static constexpr int slotBits = 16;
    std::vector<Slot> slots_;
};
