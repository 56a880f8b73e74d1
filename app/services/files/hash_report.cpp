/*
 * Renders one hashed CHD as plain lines or as a JSON object. jsonObject() builds the object and
 * json() only prints it, so a report of several CHDs can embed the same form. The ordered JSON
 * type keeps keys as inserted, where the default one would sort them.
 */
#include "services/files/hash_report.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString& text) {
    return text.toStdString();
}

Json verdictJson(const DatVerdict& verdict) {
    // Indexed by the number of the Sheet value, so the order must follow that enum and a new value
    // needs an entry here. The null slot becomes a JSON null under "cue".
    static const char* const sheets[] = {nullptr, "matches", "differs"};
    Json out = {{"verdict", DatVerdict::outcomeKey(verdict.outcome)}, {"databases_searched", verdict.databases}};
    if (verdict.outcome != DatVerdict::Outcome::NoMatch) {
        out["entry"] = utf8(verdict.entry);
        out["database"] = utf8(verdict.database);
        out["dat_file"] = utf8(verdict.datFile);
        out["tracks"] = verdict.tracks;
        out["entry_tracks"] = verdict.entryTracks;
        out["tracks_matched"] = verdict.matchedTracks;
        out["cue"] = sheets[int(verdict.sheet)] ? Json(sheets[int(verdict.sheet)]) : Json();
        Json differences = Json::array();
        for (const DatVerdict::Difference& d : verdict.differences)
            differences.push_back({{"track", d.track}, {"expected", utf8(d.expected)}, {"actual", utf8(d.actual)}});
        out["differences"] = differences;
    } else if (verdict.databases == 1) {
        out["database"] = utf8(verdict.database);
    }
    return out;
}

} // namespace

QByteArray HashReport::text() const {
    QByteArray out;
    for (const QString& line : lines)
        out += line.toUtf8() + '\n';
    return out;
}

QByteArray HashReport::json() const {
    return QByteArray::fromStdString(jsonObject().dump(2, ' ', false, Json::error_handler_t::replace)) + '\n';
}

Json HashReport::jsonObject() const {
    // Keys in reading order: what the track is, then its digests.
    Json tracksJson = Json::array();
    for (const Track& track : tracks) {
        Json entry = Json::object();
        // An absent number, type or size leaves its key out, while an absent media type or verdict
        // below is written as null.
        if (track.number)
            entry["track"] = *track.number;
        if (track.type)
            entry["type"] = utf8(*track.type);
        if (track.size)
            entry["size"] = *track.size;
        // Digests sit beside the track's other keys, so an algorithm key of "track", "type" or
        // "size" would overwrite that value.
        for (const auto& [key, digest] : track.digests)
            entry[utf8(key)] = utf8(digest);
        tracksJson.push_back(entry);
    }
    return {
        {"file", utf8(chdPath)},
        {"media_type", mediaType ? Json(utf8(*mediaType)) : Json()},
        {"hashed_at", utf8(hashedAt.toString(Qt::ISODate))},
        {"tracks", tracksJson},
        {"dat", verdict ? verdictJson(*verdict) : Json()},
    };
}
