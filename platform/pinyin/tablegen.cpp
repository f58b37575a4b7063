// Turns the Unihan readings file (bzip2-compressed) into the compact C++ reading table of the pinyin stand-in.
//
// For every character of the Basic Multilingual Plane: the kMandarin readings first, then the further readings
// of kHanyuPinyin, lower case, without tone marks (u with diaeresis written "v"), each reading once.
//
// Usage: tivora_pinyin_tablegen <Unihan_Readings.txt.bz2> <output.cpp>

#include <bzlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Readings
{
    std::vector<std::string> mandarin;
    std::vector<std::string> hanyu;
};

bool readAll(const char *path, std::string &text)
{
    FILE *file = std::fopen(path, "rb");
    if (!file) {
        std::cerr << "cannot open " << path << "\n";
        return false;
    }
    int error = BZ_OK;
    BZFILE *bz = BZ2_bzReadOpen(&error, file, 0, 0, nullptr, 0);
    if (error != BZ_OK) {
        std::cerr << "not a bzip2 file: " << path << "\n";
        std::fclose(file);
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        const int got = BZ2_bzRead(&error, bz, buffer, sizeof buffer);
        if (got > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        if (error == BZ_STREAM_END)
            break;
        if (error != BZ_OK) {
            std::cerr << "bzip2 read error " << error << " in " << path << "\n";
            BZ2_bzReadClose(&error, bz);
            std::fclose(file);
            return false;
        }
    }
    BZ2_bzReadClose(&error, bz);
    std::fclose(file);
    return true;
}

// Decodes one UTF-8 sequence at text[i]; advances i. Returns 0xFFFD on a malformed sequence.
char32_t nextCodePoint(const std::string &text, std::size_t &i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + static_cast<std::size_t>(extra) >= text.size()) {
        i = text.size();
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char next = byte(i + static_cast<std::size_t>(k));
        if ((next & 0xC0) != 0x80) {
            i += static_cast<std::size_t>(k);
            return 0xFFFD;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

// The reading in lower-case ASCII without tone marks; empty when it holds a letter this table does not know.
std::string plainReading(const std::string &reading)
{
    std::string out;
    for (std::size_t i = 0; i < reading.size();) {
        const char32_t cp = nextCodePoint(reading, i);
        if (cp >= 'A' && cp <= 'Z') {
            out += static_cast<char>(cp - 'A' + 'a');
            continue;
        }
        if (cp >= 'a' && cp <= 'z') {
            out += static_cast<char>(cp);
            continue;
        }
        if (cp >= 0x0300 && cp <= 0x036F)
            continue; // combining tone mark
        switch (cp) {
        case 0x00E0:
        case 0x00E1:
        case 0x0101:
        case 0x01CE:
            out += 'a';
            break;
        case 0x00E8:
        case 0x00E9:
        case 0x0113:
        case 0x011B:
        case 0x00EA:
        case 0x1EBF:
        case 0x1EC1:
            out += 'e';
            break;
        case 0x00EC:
        case 0x00ED:
        case 0x012B:
        case 0x01D0:
            out += 'i';
            break;
        case 0x00F2:
        case 0x00F3:
        case 0x014D:
        case 0x01D2:
            out += 'o';
            break;
        case 0x00F9:
        case 0x00FA:
        case 0x016B:
        case 0x01D4:
            out += 'u';
            break;
        case 0x00FC:
        case 0x01D6:
        case 0x01D8:
        case 0x01DA:
        case 0x01DC:
            out += 'v';
            break;
        case 0x0144:
        case 0x0148:
        case 0x01F9:
            out += 'n';
            break;
        case 0x1E3F:
            out += 'm';
            break;
        default:
            return std::string();
        }
    }
    return out;
}

std::vector<std::string> splitOn(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) {
        if (!part.empty())
            parts.push_back(part);
    }
    return parts;
}

void appendUnique(std::vector<std::string> &list, const std::string &reading)
{
    if (reading.empty())
        return;
    for (const std::string &known : list) {
        if (known == reading)
            return;
    }
    list.push_back(reading);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " <Unihan_Readings.txt.bz2> <output.cpp>\n";
        return 2;
    }
    std::string text;
    if (!readAll(argv[1], text))
        return 1;

    std::map<std::uint32_t, Readings> table;
    std::size_t unknown = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> fields = splitOn(line, '\t');
        if (fields.size() != 3 || fields[0].rfind("U+", 0) != 0)
            continue;
        if (fields[1] != "kMandarin" && fields[1] != "kHanyuPinyin")
            continue;
        const std::uint32_t cp = static_cast<std::uint32_t>(std::stoul(fields[0].substr(2), nullptr, 16));
        if (cp > 0xFFFF)
            continue; // the lookup takes one UTF-16 unit
        Readings &readings = table[cp];
        for (const std::string &entry : splitOn(fields[2], ' ')) {
            // kHanyuPinyin entries read "location[,location]:reading[,reading]".
            std::string values = entry;
            std::vector<std::string> *target = &readings.mandarin;
            if (fields[1] == "kHanyuPinyin") {
                const std::size_t colon = entry.find(':');
                values = colon == std::string::npos ? std::string() : entry.substr(colon + 1);
                target = &readings.hanyu;
            }
            for (const std::string &value : splitOn(values, ',')) {
                const std::string plain = plainReading(value);
                if (plain.empty())
                    ++unknown;
                else
                    target->push_back(plain);
            }
        }
    }

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "cannot write " << argv[2] << "\n";
        return 1;
    }
    std::map<std::string, std::uint32_t> pool;
    std::string pooled;
    std::vector<std::uint16_t> chars;
    std::vector<std::uint32_t> offsets;
    for (const auto &[cp, readings] : table) {
        std::vector<std::string> merged;
        for (const std::string &reading : readings.mandarin)
            appendUnique(merged, reading);
        for (const std::string &reading : readings.hanyu)
            appendUnique(merged, reading);
        if (merged.empty())
            continue;
        std::string joined;
        for (const std::string &reading : merged)
            joined += (joined.empty() ? "" : " ") + reading;
        auto found = pool.find(joined);
        if (found == pool.end()) {
            found = pool.emplace(joined, static_cast<std::uint32_t>(pooled.size())).first;
            pooled += joined;
            pooled += '\0';
        }
        chars.push_back(static_cast<std::uint16_t>(cp));
        offsets.push_back(found->second);
    }

    out << "// Generated from the Unihan readings at build time; do not edit.\n"
        << "#include \"pinyintable.h\"\n\nnamespace tivora::pinyin {\n\n";
    // Plain ASCII letters, spaces and zero bytes only: one escaped literal.
    out << "extern const char kReadings[] =\n    \"";
    std::size_t column = 0;
    for (const char c : pooled) {
        if (c == '\0')
            out << "\\0";
        else
            out << c;
        if (++column >= 100) {
            out << "\"\n    \"";
            column = 0;
        }
    }
    out << "\";\n\nextern const std::uint16_t kChars[] = {";
    for (std::size_t i = 0; i < chars.size(); ++i)
        out << (i % 16 == 0 ? "\n    " : " ") << chars[i] << ",";
    out << "\n};\n\nextern const std::uint32_t kOffsets[] = {";
    for (std::size_t i = 0; i < offsets.size(); ++i)
        out << (i % 16 == 0 ? "\n    " : " ") << offsets[i] << ",";
    out << "\n};\n\nextern const std::size_t kCount = " << chars.size() << ";\n\n} // namespace tivora::pinyin\n";
    out.close();
    if (!out) {
        std::cerr << "cannot write " << argv[2] << "\n";
        return 1;
    }
    std::cout << "pinyin table: " << chars.size() << " characters, " << pool.size() << " reading lists";
    if (unknown)
        std::cout << ", " << unknown << " readings with unknown letters skipped";
    std::cout << "\n";
    return 0;
}
