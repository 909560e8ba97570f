// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace mantelix {

// The text of a page in an encoding other than UTF-8, decoded as a browser decodes it
// and encoded back. A page is written as text only when its bytes come back exactly
// from the characters they decode to, so each codec also tells whether they do.
class TextCodec {
public:
    enum class Kind { SingleByte, MultiByte, Utf16Le, Utf16Be };

    virtual ~TextCodec() = default;

    // The codec of the encoding a browser takes `label` for; null for UTF-8 (and the
    // UTF-16 labels, which a declaration in the page turns into UTF-8), for encodings
    // that browsers refuse, and for ISO-2022-JP, whose bytes are all ASCII.
    static std::unique_ptr<TextCodec> ForLabel(std::string_view label);
    // UTF-16 as a byte-order mark announces it; the mark itself is not text.
    static std::unique_ptr<TextCodec> Utf16(bool bigEndian);
    // The codec of a page in the text form declaring `label` in front: UTF-16 for the
    // names Utf16() gives, otherwise ForLabel().
    static std::unique_ptr<TextCodec> ForTextForm(std::string_view label);

    Kind kind() const { return m_kind; }
    // The encoding's name, as the encoded page declares it for UTF-16.
    const std::string& name() const { return m_name; }

    // For a single-byte encoding, each byte's character; 0xFFFFFFFF for a byte that
    // does not come back as itself. Null for the others.
    const std::array<char32_t, 256>* byteTable() const { return m_kind == Kind::SingleByte ? &m_bytes : nullptr; }
    // A single-byte encoding in which every byte stands for a character of its own.
    bool everyByteComesBack() const { return m_everyByte; }
    // Whether a byte of `bytes` stands for another character here than in Latin-1; false
    // for all but a single-byte encoding.
    bool differsFromLatin1(std::string_view bytes) const;
    // For a single-byte encoding, whether every byte of `bytes` comes back as itself.
    bool bytesComeBack(std::string_view bytes) const;

    // Decoding, in consecutive pieces: appends the characters of `piece` to `out`.
    // False once some bytes are not text that comes back the same.
    virtual bool decode(std::string_view piece, std::u32string& out) = 0;
    // False when the pieces ended inside a character.
    virtual bool finishDecode() = 0;

    // Encoding UTF-8 text in consecutive pieces: appends the bytes to `out`. False once
    // some character has no bytes in the encoding.
    virtual bool encode(std::string_view utf8, std::string& out) = 0;
    virtual bool finishEncode(std::string& out) = 0;

    // The same two ways in whole pieces, written at `o` and without a character's worth
    // of work behind a virtual call: decode() with the characters as UTF-8, into room for
    // Utf8Room(piece.size()) bytes, and encode() into room for BytesRoom(utf8.size()).
    // Both return the end of what they wrote, or null where decode() or encode() would
    // return false. A run calls one or the other for a text, not both.
    virtual char* decodeUtf8(std::string_view piece, char* o);
    virtual char* encodeTo(std::string_view utf8, char* o);
    // Three bytes of UTF-8 for any byte (a euro sign of one byte, a half-width katakana),
    // four for the last byte of a character whose first three came before; words are
    // stored whole behind what is written.
    static constexpr std::size_t Utf8Room(std::size_t n) { return 3 * n + 16; }
    // In ISO-2022-JP an ASCII character after others takes an escape of three bytes first.
    static constexpr std::size_t BytesRoom(std::size_t n) { return 4 * n + 16; }

    // Whether the bytes of consecutive pieces are text that comes back the same, as
    // decodeUtf8() tells, for a caller that needs no characters.
    virtual bool comesBack(std::string_view piece);

    // For a caller that turns a page's bytes straight into its characters' escapes: the
    // UTF-16 code unit of the character of the BMP that a byte above ASCII stands for
    // (single[b - 0x80]), or a lead and the byte after it (pair[(lead - 0x80) << 8 | b]);
    // kLeadUnit for a lead, 0 for anything else, which decodeUtf8() then reads from the
    // start of a character on. Both null for an encoding without them. Only characters
    // that come back as their bytes have a unit here.
    struct Units {
        const std::uint16_t* single = nullptr;
        const std::uint16_t* pair = nullptr;
        // Every byte 0x81 to 0xFE is a lead and nothing else, so that in a run of them
        // every other byte is one.
        bool leadsInRuns = false;
    };
    static constexpr std::uint16_t kLeadUnit = 1;
    virtual Units units() const { return {}; }
    // Whether the pieces decoded so far ended where a character does, so that a caller may
    // take the next bytes from the units itself; false after decoding failed.
    virtual bool atCharacterStart() const { return false; }

    // Back to the start of a text, for decoding or encoding another.
    virtual void reset() = 0;

protected:
    TextCodec(Kind kind, std::string name) : m_kind(kind), m_name(std::move(name)) {}

    Kind m_kind;
    std::string m_name;
    std::array<char32_t, 256> m_bytes{};
    bool m_everyByte = false;

private:
    std::u32string m_scratchChars; // for the default decodeUtf8()
    std::string m_scratchBytes;    // for the default encodeTo()
};

inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// Whether `label` names UTF-8 for a browser reading a declaration in a page.
bool IsUtf8Label(std::string_view label);

// Appends the UTF-8 form of `cp` to `out`.
void AppendUtf8(char32_t cp, std::string& out);

} // namespace mantelix
