/*
 * Records what the runner sends to the window: log text split into memo lines, the last progress
 * values, and Test clicks, which are counted and passed on to onClickTest.
 */
#include "RecordingView.h"

namespace norva::test {

void RecordingView::appendLog(const std::string& line) {
    // A text with line breaks shows as several memo lines.
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = line.find_first_of("\r\n", start);
        if (nl == std::string::npos) {
            log.push_back(line.substr(start));
            return;
        }
        log.push_back(line.substr(start, nl - start));
        // CR LF counts as one break, and so does a lone CR or LF, so "a\r\nb\nc" gives a, b and c,
        // and a trailing break adds an empty last line.
        start = nl + (line.compare(nl, 2, "\r\n") == 0 ? 2 : 1);
    }
}

void RecordingView::setProgress(int position, int max) {
    progressPosition = position;
    progressMax = max;
}

void RecordingView::clickTest() {
    ++clicks;
    if (onClickTest) onClickTest();
}

}  // namespace norva::test
