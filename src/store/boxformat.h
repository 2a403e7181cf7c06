#pragma once

#include <QtGlobal>

#include <cstdint>

// The constants of the box-file format (docs/boxfile.md describes it).
namespace BoxFormat {

// A frame: uint32 length, key, value (absent in a deletion), uint32 CRC-32.
constexpr qsizetype kLengthSize = 4;
constexpr qsizetype kChecksumSize = 4;
constexpr qsizetype kMinFrameLength = kLengthSize + kChecksumSize;

constexpr std::uint8_t kKeyInt = 0x00;
constexpr std::uint8_t kKeyText = 0x01;
constexpr qsizetype kMaxTextKeyBytes = 255;

enum ValueType : std::uint8_t {
    Null = 0,
    Int = 1,
    Double = 2,
    Bool = 3,
    Text = 4,
    ByteList = 5,
    IntList = 6,
    DoubleList = 7,
    BoolList = 8,
    TextList = 9,
    List = 10,
    Map = 11,
    References = 12,
    LocalDateTime = 16,
    BigInt = 17,
    DateTime = 18,
};
// Record type byte = type id + 32.
constexpr int kFirstRecordByte = 32;
constexpr int kMaxTypeId = 223;

// Lists, maps and records nested deeper than this are refused on both sides,
// so that a damaged file cannot exhaust the stack and nothing is written
// that could not be read back.
constexpr int kMaxNesting = 64;

// Batches start in a buffer of this size; compaction copies through one of
// kCompactionBuffer bytes.
constexpr qsizetype kWriteBuffer = 4096;
constexpr qsizetype kCompactionBuffer = 64000;

// Compaction rule: more than kCompactMinReplaced dead frames that are also
// more than kCompactRatio of the live entries.
constexpr int kCompactMinReplaced = 60;
constexpr double kCompactRatio = 0.15;

inline constexpr char kBoxExtension[] = ".box";
inline constexpr char kCompactionExtension[] = ".boxc";
inline constexpr char kLockExtension[] = ".lock";
inline constexpr char kCorruptInfix[] = ".corrupt-";

} // namespace BoxFormat
