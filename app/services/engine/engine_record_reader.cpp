/*
 * Parses an engine record from JSON text into a typed result, and writes a hash record back as
 * such text. The four reading methods share resultOf(), which checks "success" and hands a
 * successful record to the parser for its type. The parsers fetch values through small helpers
 * that treat an absent key as empty and throw WrongKindError on a value of another kind.
 * resultOf() turns that error and the JSON library's own into the unreadable status, so neither
 * leaves the reader.
 */
#include "services/engine/engine_record_reader.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "services/model/job_choices.h"

using nlohmann::json;

namespace {

// A record value of another kind than its key has.
class WrongKindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A key that is absent and one that holds null read alike, as nullptr. The pointer points into the
// object and lasts only as long as it does.
const json* member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::optional<QString> optionalText(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw WrongKindError(key);
    return QString::fromStdString(value->get_ref<const std::string&>());
}

QString text(const json& object, const char* key) {
    return optionalText(object, key).value_or(QString());
}

// The JSON parser stores 5 as unsigned and -5 as signed, and both are accepted here. 5.0 is a
// floating-point value and counts as the wrong kind.
std::optional<qint64> optionalInteger(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        throw WrongKindError(key);
    return value->is_number_unsigned() ? qint64(value->get<quint64>()) : value->get<qint64>();
}

// Accepts unsigned integers only: -1 makes the record unreadable rather than a huge size.
std::optional<quint64> optionalSize(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_unsigned())
        throw WrongKindError(key);
    return value->get<quint64>();
}

bool flag(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value)
        return false;
    if (!value->is_boolean())
        throw WrongKindError(key);
    return value->get<bool>();
}

// Whole numbers are accepted too, so a ratio written as 1 reads as 1.0.
std::optional<double> optionalNumber(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        throw WrongKindError(key);
    return value->get<double>();
}

// Returns a reference, so the empty list for an absent key has to be static; a local one would be
// gone before the caller's loop reads it.
const json& array(const json& object, const char* key) {
    static const json empty = json::array();
    const json* value = member(object, key);
    if (!value)
        return empty;
    if (!value->is_array())
        throw WrongKindError(key);
    return *value;
}

// One item that is not a string rejects the whole list, not just that item.
QStringList texts(const json& object, const char* key) {
    QStringList out;
    for (const json& item : array(object, key)) {
        if (!item.is_string())
            throw WrongKindError(key);
        out.append(QString::fromStdString(item.get_ref<const std::string&>()));
    }
    return out;
}

// Texts a failed record may carry; a value of the wrong kind leaves them out rather than hide the failure.
QStringList failureLines(const json& record, const char* key, const char* inner = nullptr) {
    try {
        if (!inner)
            return texts(record, key);
        // With an inner key the list sits one level down, as in {"damage": {"lines": [...]}}.
        // Anything but an object under the outer key gives no lines.
        const json* object = member(record, key);
        return object && object->is_object() ? texts(*object, inner) : QStringList();
    } catch (const WrongKindError&) {
        return {};
    }
}

ReadRecord readRecord(const json& record) {
    return {text(record, "formatted")};
}

HashRecord hashRecord(const json& record) {
    // The values fill the struct by position, here and in the parsers below, so their order must
    // follow the fields in engine_records.h. Swapping two of the same type, such as skipped and
    // verified, would still compile.
    HashRecord out{optionalText(record, "detected_type"), {}, optionalText(record, "redump_cue")};
    for (const json& track : array(record, "tracks")) {
        if (!track.is_object())
            throw WrongKindError("tracks");
        HashTrack t{optionalInteger(track, "track"), optionalText(track, "type"), optionalSize(track, "size"), {}};
        // Only the algorithms the track has a digest for get an entry in the map; an absent one is
        // not stored as an empty text.
        for (const Choice<HashAlgorithm>& algorithm : JobChoices::all<HashAlgorithm>())
            if (std::optional<QString> digest = optionalText(track, algorithm.key))
                t.digests.insert(algorithm.value, *digest);
        out.tracks.append(std::move(t));
    }
    return out;
}

ExtractRecord extractRecord(const json& record) {
    return {optionalText(record, "output_path"), optionalInteger(record, "bytes_written"),
            optionalText(record, "detected_type"), texts(record, "files")};
}

CreateRecord createRecord(const json& record) {
    return {text(record, "formatted"),
            optionalText(record, "output_path"),
            optionalNumber(record, "compression_ratio"),
            optionalText(record, "codec_used"),
            texts(record, "outputs"),
            flag(record, "skipped"),
            flag(record, "verified"),
            texts(record, "sources"),
            optionalInteger(record, "input_bytes")};
}

// Runs the steps common to all record types; parse is called only for a record whose "success" is
// true. Without a text the result keeps its initial status, missing.
template <typename Record, typename Parse>
EngineResult<Record> resultOf(const std::optional<QString>& text, Parse parse) {
    using Status = typename EngineResult<Record>::Status;
    EngineResult<Record> result;
    if (!text)
        return result;
    // Set before parsing, so that an unreadable record still carries the text it came from.
    result.text = *text;
    try {
        const json record = json::parse(text->toStdString());
        if (!record.is_object())
            throw WrongKindError("record");
        const json* success = member(record, "success");
        if (success && !success->is_boolean())
            throw WrongKindError("success");
        if (success && success->get<bool>()) {
            result.record = parse(record);
            result.parents = texts(record, "parents");
            // Set last, once both the record and the parents have been read without an exception.
            result.status = Status::succeeded;
            return result;
        }
        // An "error" that is not a string throws here and makes the record unreadable. The lists
        // below go through failureLines(), so a wrong kind in them leaves the status at failed.
        result.error = optionalText(record, "error").value_or(QStringLiteral("Unknown error"));
        result.status = Status::failed;
        result.damage = failureLines(record, "damage", "lines");
        result.salvaged = failureLines(record, "files");
        result.sources = failureLines(record, "sources");
    } catch (const json::exception&) {
        result.status = Status::unreadable;
    } catch (const WrongKindError&) {
        result.status = Status::unreadable;
    }
    // A "parents" value of the wrong kind throws after the record has been stored; this drops it,
    // so that only a succeeded result holds one.
    result.record.reset();
    return result;
}

} // namespace

ReadResult EngineRecordReader::read(const std::optional<QString>& text) {
    return resultOf<ReadRecord>(text, readRecord);
}

HashResult EngineRecordReader::hash(const std::optional<QString>& text) {
    return resultOf<HashRecord>(text, hashRecord);
}

ExtractResult EngineRecordReader::extract(const std::optional<QString>& text) {
    return resultOf<ExtractRecord>(text, extractRecord);
}

CreateResult EngineRecordReader::create(const std::optional<QString>& text) {
    return resultOf<CreateRecord>(text, createRecord);
}

// The counterpart of hash(): fields without a value are left out and so read back as absent.
// "success" has to be written, since resultOf() takes a record without it for a failed one.
QString EngineRecordReader::hashText(const HashRecord& record) {
    json out = {{"success", true}};
    if (record.detectedType)
        out["detected_type"] = record.detectedType->toStdString();
    if (record.redumpCue)
        out["redump_cue"] = record.redumpCue->toStdString();
    json tracks = json::array();
    for (const HashTrack& track : record.tracks) {
        // Starts as an object because a track with no values would otherwise be written as null,
        // which hashRecord() rejects.
        json item = json::object();
        if (track.number)
            item["track"] = *track.number;
        if (track.type)
            item["type"] = track.type->toStdString();
        if (track.size)
            item["size"] = *track.size;
        // hash() finds a digest again only if keyOf() gives the same key that JobChoices::all()
        // lists for the algorithm.
        for (auto digest = track.digests.cbegin(); digest != track.digests.cend(); ++digest)
            item[JobChoices::keyOf(digest.key()).toStdString()] = digest.value().toStdString();
        tracks.push_back(std::move(item));
    }
    out["tracks"] = std::move(tracks);
    return QString::fromStdString(out.dump());
}
