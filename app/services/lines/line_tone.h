#pragma once

struct LogLine;

// How a line of the output log reads at a glance; the window gives each tone its colour.
enum class LineTone { plain, failure, warning, success };

// The tone of a line, by its kind and the words the program wrote (never those of a path it names), in this
// order: the end line of a job with failures is a failure and a clean one a success; an engine line takes its
// level's tone (error a failure, warning a warning, else plain); a progress line is plain and a warning line a
// warning; then the words: "error" first, "error:" or "failed" anywhere is a failure, "warning" first or "warn"
// anywhere a warning, "success", "done", "completed", "verified" first or "unchanged (SHA-1" a success, and
// "cancelled" first a warning (all regardless of case).
LineTone lineTone(const LogLine& line);
