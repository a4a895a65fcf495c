/*
 * Parses a recorded stream into a shared list of frames, each with its time since the first sample
 * and its raw value. The header has to match exactly, and each later row that is not blank needs
 * four fields, of which only the seconds and the raw value are used. The first bad row ends the
 * reading with an exception that carries its line number; reading by path adds the path in front.
 */
#include "sim/Replay.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace sim {

namespace {

// Empty fields are kept, so "a,,b" gives three. The views point into the line and last only as
// long as it does.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
        const std::size_t comma = line.find(',', from);
        fields.push_back(line.substr(from, comma == std::string_view::npos ? comma : comma - from));
        if (comma == std::string_view::npos)
            return fields;
        from = comma + 1;
    }
}

}  // namespace

Replay ReplayFromCsvText(const std::string& text)
{
    auto frames = std::make_shared<std::vector<ReplayFrame>>();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    double first = 0;
    double previous = 0;
    while (std::getline(lines, line)) {
        ++number;
        // The file is read in binary mode, so lines ending in CR LF still carry the CR here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (number == 1) {
            if (line != "time,seconds,raw,mm")
                throw std::invalid_argument("line 1: not a stream recording (header time,seconds,raw,mm expected)");
            continue;
        }
        if (line.empty())
            continue;
        const auto fail = [&](const std::string& what) {
            throw std::invalid_argument("line " + std::to_string(number) + ": " + what);
        };
        const std::vector<std::string_view> fields = Fields(line);
        if (fields.size() != 4)
            fail("4 fields expected");
        double seconds = 0;
        const std::string secondsText(fields[1]);
        std::size_t used = 0;
        try {
            seconds = std::stod(secondsText, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // Comparing used with the length refuses trailing text: "1.5s" stops after 3 of its 4
        // characters.
        if (used == 0 || used != secondsText.size() || !std::isfinite(seconds) || seconds < 0)
            fail("seconds '" + secondsText + "' is no time");
        int raw = -1;
        const auto [end, error] = std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), raw);
        // A number such as 70000 parses well and is refused by the range; "12x" is refused because
        // end stops short of the field's end.
        if (error != std::errc() || end != fields[2].data() + fields[2].size() || raw < 0 || raw > 0xFFFF)
            fail("raw '" + std::string(fields[2]) + "' is not 0..65535");
        // Times count from the first sample: rows at 2.5 and 2.6 seconds become 0 and 100000
        // microseconds. Equal times are accepted.
        if (frames->empty())
            first = seconds;
        else if (seconds < previous)
            fail("seconds go back in time");
        previous = seconds;
        frames->push_back({std::chrono::microseconds(std::llround((seconds - first) * 1e6)), raw});
    }
    if (number == 0)
        throw std::invalid_argument("the file is empty");
    if (frames->empty())
        throw std::invalid_argument("the recording holds no sample");
    return frames;
}

Replay ReplayFromCsv(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::invalid_argument("cannot read '" + path + "'");
    std::ostringstream text;
    text << file.rdbuf();
    try {
        return ReplayFromCsvText(text.str());
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(path + ": " + error.what());
    }
}

}  // namespace sim
