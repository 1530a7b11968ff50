// The checks of single attribute values against their type in the catalogue.
#include <algorithm>

#include "LintValues.h"
#include "config/ScriptValues.h"
#include "vornSys/AsciiCase.h"
#include "vornXML/XMLTree.h"

namespace {

// Edit distance with ASCII case ignored, kept in a single row instead of a full table. After pass
// i, row[j] is the cost of turning the first i characters of a into the first j of b, so with an
// empty b the result is a.size().
size_t Distance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // Saves the previous row's value one column to the left, which the writes to row would
        // otherwise destroy before the replacement cost needs it.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            size_t cost = vorn::AsciiLower(a[i - 1]) == vorn::AsciiLower(b[j - 1]) ? 0 : 1;
            // row[j] is still the previous row here, so the three choices are dropping a[i - 1],
            // inserting b[j - 1], and matching or replacing. A swap costs two replacements: "Nmae"
            // is at distance 2 from "Name".
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string Suggestion(const std::string& name, const std::vector<const char*>& known) {
    const char* best = nullptr;
    // Starting at 3 with a strict comparison admits distances 0 to 2; of equally close names the
    // first in known wins.
    size_t bestDistance = 3;
    for (const char* candidate : known) {
        size_t d = Distance(name, candidate);
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    }
    return best ? " (did you mean " + Quoted(best) + "?)" : "";
}

bool ReadsAsUtf8(const std::string& text, bool* multiByte) {
    bool multi = false;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the number of continuation bytes: C3 takes one, E2 two, F0 three. 9
        // marks a byte that cannot start a character, such as 80.
        size_t extra = c < 0x80             ? 0
                       : (c & 0xE0) == 0xC0 ? 1
                       : (c & 0xF0) == 0xE0 ? 2
                       : (c & 0xF8) == 0xF0 ? 3
                                            : 9;
        // Keeps the reads below inside the text: C3 as the last of 4 bytes gives 3 + 1 >= 4 and
        // fails. With extra 0 the bound is one higher, so a final ASCII byte passes.
        if (extra == 9 || i + extra >= text.size() + (extra ? 0 : 1)) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        multi |= extra > 0;
        i += extra + 1;
    }
    // Callers may pass null; on a failed read the target is left untouched.
    if (multiByte) *multiByte = multi;
    return true;
}

// Reads the value with the XML tree's own integer and boolean rules.
bool TreeReads(const char* value, bool boolean) {
    // A temporary node carries the value so that the tree's accessor itself decides, rather than a
    // copy of its rules.
    vorn::XMLTreeNode node("x");
    node.AddAttribute("v", value);
    if (boolean) {
        bool b;
        return node.GetAttributeBool("v", &b);
    }
    int32_t i;
    return node.GetAttributeInt("v", &i);
}

// False is the fallback here, whereas TreeReads tells whether the value could be read at all.
bool ReadsAsTrue(const char* value) {
    vorn::XMLTreeNode node("x");
    node.AddAttribute("v", value);
    return node.GetAttributeBool("v", false);
}

// The type check comes first, then length and encoding are checked whatever its outcome, so one
// value can draw several findings.
void CheckValue(LintRun& run, const LintNode* node, const LintAttribute& attribute,
                const AttributeInfo& info) {
    const std::string& v = attribute.value;
    const std::string what = attribute.name + " " + Quoted(v);
    switch (info.type) {
        case ValueType::kText:
        case ValueType::kExpanded:
            break;
        case ValueType::kNumber: {
            const char* rest = nullptr;
            if (!ScanNumber(v.c_str(), &rest))
                run.AddAt(node, &attribute, Severity::kWarning,
                          what + " is not a number; it reads as 0");
            else if (*rest)
                run.AddAt(node, &attribute, Severity::kWarning,
                          what + " is not a number; the setup reads only up to " +
                              Quoted(std::string(v.c_str(), rest)));
            break;
        }
        case ValueType::kInteger:
            if (!TreeReads(v.c_str(), false))
                run.AddAt(node, &attribute, Severity::kWarning,
                          what + " is not an integer; the default is used");
            break;
        case ValueType::kBoolean:
            if (!TreeReads(v.c_str(), true))
                run.AddAt(node, &attribute, Severity::kWarning,
                          what + " is neither true nor false; it counts as absent");
            break;
        // Unlike kBoolean, a misspelled flag counts as false rather than absent, hence the
        // separate message.
        case ValueType::kFlag:
            if (!EqualsNoCase(v, "true") && !EqualsNoCase(v, "false"))
                run.AddAt(node, &attribute, Severity::kWarning,
                          what + " is neither true nor false; it counts as false");
            break;
        case ValueType::kPlatform: {
            PlatformVersion version;
            if (!ParsePlatformVersion(v.c_str(), &version))
                run.AddAt(node, &attribute,
                          info.need == Need::kAtLoad ? Severity::kError : Severity::kWarning,
                          what +
                              " is not a platform version (NT4, WIN2000, WINXP, SRV2003, "
                              "VISTA or major.minor)");
            break;
        }
        case ValueType::kVersion: {
            size_t dot = v.find('.');
            const char* rest = nullptr;
            // The first non-digit must be the dot itself, and the scan after it must use up the
            // rest: "5.1" passes, ".1" and "5.1a" do not. The sign tests refuse "5.-1".
            bool ok = dot != std::string::npos && dot > 0 &&
                      v.find_first_not_of("0123456789") == dot &&
                      ScanNumber(v.c_str() + dot + 1, &rest) && !*rest && v[dot + 1] != '-' &&
                      v[dot + 1] != '+';
            if (!ok)
                run.AddAt(node, &attribute, Severity::kWarning,
                          what + " is not a version major.minor; it reads as 0.0");
            break;
        }
    }
    // A maxBytes of 0 means no limit; a value of exactly maxBytes is accepted.
    if (info.maxBytes && v.size() > info.maxBytes)
        run.AddAt(node, &attribute, Severity::kWarning,
                  attribute.name + " is longer than " + std::to_string(info.maxBytes) +
                      " bytes; the setup cuts it");
    bool multiByte = false;
    // Plain ASCII is the same in both encodings, so a multi-byte character is required before
    // warning.
    if (ReadsAsUtf8(v, &multiByte) && multiByte)
        run.AddAt(node, &attribute, Severity::kWarning,
                  what +
                      " is written in UTF-8, but the setup reads script values in the "
                      "ANSI code page (Windows-1252 here)");
}
