/*
 * Decodes one engine result and builds the lines to show for it. forResult sorts the result into
 * missing, successful, failed or unreadable, and addSuccessLines formats the successful ones by
 * operation. The helpers throw WrongKindError for a value of an unexpected kind; forResult catches
 * it and falls back to the raw text, keeping the lines already made.
 */
#include "services/result_lines.h"

#include <stdexcept>

#include "services/json_value_text.h"

using nlohmann::json;

namespace {

// A record value of another kind than the lines need.
class WrongKindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The pointer leads into the given object and holds only as long as that object lives unchanged.
const json* member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Unlike textMember, this accepts a value of any kind; a missing member is passed on as a null
// pointer.
QString valueText(const json& object, const char* key) {
    return jsonValueText(member(object, key));
}

// A text member that may be missing or null (the empty text).
QString textMember(const json& record, const char* key) {
    const json* value = member(record, key);
    if (!value || value->is_null())
        return {};
    if (!value->is_string())
        throw WrongKindError(std::string(key) + " is not a string");
    return QString::fromStdString(value->get_ref<const std::string&>());
}

// An array member that may be missing or null (no elements).
const json& arrayMember(const json& record, const char* key) {
    // Static because the function returns a reference, which must outlive the call.
    static const json empty = json::array();
    const json* value = member(record, key);
    if (!value || value->is_null())
        return empty;
    if (!value->is_array())
        throw WrongKindError(std::string(key) + " is not an array");
    return *value;
}

// Each non-empty piece between line feeds, untrimmed.
void addFormattedLines(QStringList& lines, const QString& text) {
    // "a\n\n  b\n" gives the two lines "a" and "  b".
    for (const QString& piece : text.split(QLatin1Char('\n')))
        if (!piece.isEmpty())
            lines.append(piece);
}

// Appends the lines of a record that reports success; throws WrongKindError with the lines made so far kept.
void addSuccessLines(QStringList& lines, ChdOperation operation, const json& record) {
    switch (operation) {
    case ChdOperation::read:
        addFormattedLines(lines, textMember(record, "formatted"));
        break;
    case ChdOperation::hash: {
        // The order here is the order of the digests in the line, whatever their order in the
        // record.
        static const std::pair<const char*, const char*> digests[] = {{"sha1", "  SHA1: "},
                                                                      {"md5", "  MD5: "},
                                                                      {"crc32", "  CRC32: "},
                                                                      {"sha256", "  SHA256: "},
                                                                      {"xxh3", "  XXH3: "}};
        for (const json& track : arrayMember(record, "tracks")) {
            // Lines of the tracks before this one are already in the list and stay there.
            if (!track.is_object())
                throw WrongKindError("a track is not an object");
            QString line = QStringLiteral("Track ") + valueText(track, "track") + QStringLiteral(" (") +
                           valueText(track, "type") + QLatin1Char(')');
            for (const auto& [key, label] : digests) {
                // A digest that is missing or null leaves out its label too. A track 1 of type
                // AUDIO with only the sha1 ab12 reads "Track 1 (AUDIO)  SHA1: ab12".
                const json* digest = member(track, key);
                if (digest && !digest->is_null())
                    line += QLatin1String(label) + jsonValueText(digest);
            }
            lines.append(line);
        }
        break;
    }
    // The kind of "files" is checked only after the first two lines are made, so a wrong one
    // leaves those lines standing before the raw result.
    case ChdOperation::extract:
        lines.append(QStringLiteral("Output: ") + valueText(record, "output_path"));
        lines.append(QStringLiteral("Written: ") + valueText(record, "bytes_written") +
                     QStringLiteral(" bytes  Type: ") + valueText(record, "detected_type"));
        for (const json& file : arrayMember(record, "files"))
            lines.append(QStringLiteral("  ") + jsonValueText(&file));
        break;
    case ChdOperation::compress: {
        const QString formatted = textMember(record, "formatted");
        // The engine's own text takes precedence; the output and ratio lines are made only when it
        // is missing, null or empty.
        if (!formatted.isEmpty()) {
            addFormattedLines(lines, formatted);
            break;
        }
        lines.append(QStringLiteral("Output: ") + valueText(record, "output_path"));
        lines.append(QStringLiteral("Ratio: ") + valueText(record, "compression_ratio") + QStringLiteral("  Codec: ") +
                     valueText(record, "codec_used"));
        break;
    }
    }
}

} // namespace

ResultOutcome ResultLines::forResult(ChdOperation operation, const QString& inputPath,
                                     const std::optional<QString>& result) {
    // Declared outside the try block so that lines made before an exception survive it.
    ResultOutcome outcome;
    // The job counts this as failed, but outcome.error stays unset because no record gave an error
    // text.
    if (!result) {
        outcome.lines.append(QStringLiteral("Error: null result for ") + inputPath);
        outcome.failed = true;
        return outcome;
    }
    try {
        // Malformed text throws a json::exception here and ends up as a raw line below.
        json record = json::parse(result->toStdString());
        if (!record.is_object())
            throw WrongKindError("not an object");
        const json* success = member(record, "success");
        // A null "success" is treated like a missing one and leads to the failure branch; a text
        // such as "true" is a wrong kind.
        if (success && !success->is_null() && !success->is_boolean())
            throw WrongKindError("success is not a boolean");
        if (success && success->is_boolean() && success->get<bool>()) {
            addSuccessLines(outcome.lines, operation, record);
            // Reached only when every line could be made, so a record is never set for a result
            // that fell back to raw text.
            outcome.record = std::move(record);
            return outcome;
        }
        const json* error = member(record, "error");
        if (error && !error->is_null() && !error->is_string())
            throw WrongKindError("error is not a string");
        // Used when "error" is missing or null; an empty text is kept as it is.
        const QString message = error && error->is_string()
                                    ? QString::fromStdString(error->get_ref<const std::string&>())
                                    : QStringLiteral("Unknown error");
        outcome.lines.append(QStringLiteral("Error: ") + message);
        outcome.failed = true;
        outcome.error = message;
    } catch (const json::exception&) {
        // Neither handler sets failed, error or record, which is how an unreadable result counts
        // as neither outcome.
        outcome.lines.append(*result);
    } catch (const WrongKindError&) {
        outcome.lines.append(*result);
    }
    return outcome;
}
