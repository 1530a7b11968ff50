// Throughput of ParseXmlTree beside libxml2 building its tree from the same
// bytes, on a generated document shaped like a setup script.
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "vornXML/XMLTree.h"

namespace {

// Adds whole sections until the target is reached, so the result runs past it by up to one section
// and the closing tag. Nothing in it is random: the same target gives the same text, which keeps
// runs comparable.
std::string MakeScript(size_t target) {
    std::string text = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<OrvaneSetup>\n";
    text += "  <Setup Mutex=\"OrvaneSetupMutex\" MinWindows=\"5.0\" Background=\"bg.jpg\"/>\n";
    unsigned section = 0, file = 0;
    while (text.size() < target) {
        text += "  <!-- section " + std::to_string(section) + " -->\n";
        text += "  <Files SKU=\"" + std::to_string(section % 4) +
                "\" InstallType=\"Full\" Condition=\"MediaCenter\">\n";
        // The file counter runs on across sections, so file names do not repeat, while the Level
        // folder starts over after 97 files.
        for (int i = 0; i < 40; ++i, ++file) {
            text += "    <File Name=\"Data\\Level" + std::to_string(file % 97) + "\\file" +
                    std::to_string(file) + ".dat\" Dest=\"$INSTALLPATH$\\Data\" Size=\"" +
                    std::to_string(1000 + file * 37 % 100000) + "\" Overwrite=\"true\"/>\n";
        }
        text +=
            "    <Shortcut Name=\"localID_SHORTCUT\" Target=\"game.exe\">Play the game "
            "now &amp; have fun</Shortcut>\n";
        text += "    <Registry Key=\"Software\\Orvane\\Game\" Value=\"Version\">1.0.0." +
                std::to_string(section) + "</Registry>\n";
        text += "  </Files>\n";
        ++section;
    }
    text += "</OrvaneSetup>\n";
    return text;
}

// Median time of `parse`; `release` runs after each timed call, untimed.
template <typename P, typename R>
double MedianSeconds(int runs, P&& parse, R&& release) {
    // The clock is read before release runs, so freeing stays out of the figure. Release is called
    // even after a failed parse and must therefore accept null, as delete and xmlFreeDoc do. A
    // failure gives -1, which no measured time can be.
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        bool ok = parse();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        release();
        if (!ok) return -1;
    }
    std::sort(times.begin(), times.end());
    // With 7 runs this is index 3, the fourth smallest time. At least one run is needed, or the
    // index would be out of range.
    return times[times.size() / 2];
}

}  // namespace

int main() {
    const std::string text = MakeScript(20u << 20);
    // Counts in millions of bytes, so the 20 << 20 target (20971520 bytes) prints as about 21.0
    // MB.
    const double mb = text.size() / 1e6;
    const int runs = 7;

    // Declared outside the lambdas because one fills it and the other frees it.
    vorn::XMLTree* tree = nullptr;
    double ours = MedianSeconds(
        runs,
        [&] {
            tree = vorn::ParseXmlTree(text.data(), static_cast<uint32_t>(text.size()));
            return tree != nullptr;
        },
        [&] { delete tree; });
    if (ours < 0) {
        fprintf(stderr, "ParseXmlTree failed: %s\n", vorn::GetLastXmlError(nullptr, nullptr));
        return 1;
    }

    xmlDocPtr doc = nullptr;
    double theirs = MedianSeconds(
        runs,
        [&] {
            // XML_PARSE_HUGE lifts the parser's built-in size limits, and XML_PARSE_NONET keeps it
            // off the network.
            doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_HUGE);
            return doc != nullptr;
        },
        [&] { xmlFreeDoc(doc); });
    if (theirs < 0) {
        fprintf(stderr, "xmlReadMemory failed\n");
        return 1;
    }
    // Frees the library's global state, so it has to come after the last use of libxml2.
    xmlCleanupParser();

    printf("document: %.1f MB, median of %d runs (tree freeing not timed)\n", mb, runs);
    printf("ParseXmlTree:  %8.1f MB/s  (%.3f s)\n", mb / ours, ours);
    printf("xmlReadMemory: %8.1f MB/s  (%.3f s)\n", mb / theirs, theirs);
    // Both sides read the same bytes, so the ratio of speeds is the inverse ratio of times: 0.1 s
    // against 0.2 s prints 2.00, and above 1 ParseXmlTree is the faster.
    printf("ratio (ParseXmlTree / xmlReadMemory): %.2f\n", theirs / ours);
    return 0;
}
