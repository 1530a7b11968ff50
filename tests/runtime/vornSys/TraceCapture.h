// Collects trace output for a test; puts a standard backend back afterwards.
#pragma once

#include <string>

#include "vornSys/Trace.h"

class TraceCapture {
public:
    TraceCapture() : backend_(new Backend) { vorn::SetTraceBackend(backend_); }
    ~TraceCapture() { vorn::SetTraceBackend(new vorn::TraceBackend_Std); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // Everything written since the last call.
    std::string Take() {
        std::string text;
        text.swap(backend_->text);
        return text;
    }

private:
    struct Backend : vorn::TraceBackend {
        std::string text;
        void WriteText(const char* t) override { text += t; }
    };
    Backend* backend_;
};
