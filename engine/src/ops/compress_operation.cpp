/*
 * Turns one input file into a CHD, or recognises that the CHD already at the target holds the same
 * data, and returns a JSON record either way. The main run settles the parent first, hands
 * archives over whole, then picks the target path, opens the input as a MediaSource and either
 * resumes on an existing file or writes a new one. SourceFiles is shared along that path: opening
 * the source fills it, and the record's source fields are read from it afterwards. A new file is
 * committed after the write has returned and the job has passed a last cancel check.
 */
#include "ops/compress_operation.h"

#include "archive/disc_archive.h"
#include "codecs/fourcc.h"
#include "container/chd_reader.h"
#include "container/parent_finder.h"
#include "media/cd_image_source.h"
#include "media/chd_image_source.h"
#include "media/chd_input.h"
#include "media/clonecd_source.h"
#include "media/ecm_track_file.h"
#include "media/iso_image_source.h"
#include "media/raw_image_source.h"
#include "media/sbi_sidecar.h"
#include "media/source_files.h"
#include "ops/archive_compress.h"
#include "ops/compress_target.h"
#include "ops/input_formats.h"
#include "ops/operation_context.h"
#include "ops/output_files.h"
#include "ops/output_folder.h"
#include "ops/output_names.h"
#include "sheets/cue_sheet.h"
#include "sheets/gdi_sheet.h"
#include "sheets/sheet_text.h"
#include "util/error.h"

#include "tessaly_ffi.h"

#include <chrono>
#include <cmath>
#include <optional>

namespace tessaly {

std::unique_ptr<MediaSource> CompressOperation::openSource(const std::filesystem::path& input, JobControl& job,
                                                           SourceFiles& files, int32_t unitBytes,
                                                           ParentFinder& parents) {
    ChdInput::requireFile(input);
    files.add(input);
    const std::string extension = SheetText::lowerExtension(input);
    if (extension == ".cue") {
        const CueSheet sheet = CueSheet::load(input);
        return SbiSidecar::attach(CdImageSource::fromCue(sheet, job, InputFormats::trackOpener(job, files)), input,
                                  sheet.files().front().path, job, &files);
    }
    if (extension == ".ccd")
        return CloneCdSource::open(input, job, &files);
    if (extension == ".gdi")
        return CdImageSource::fromGdi(GdiSheet::load(input), job, InputFormats::trackOpener(job, files));
    // A null result means the input is none of these formats, and the tests below go on.
    if (std::unique_ptr<MediaSource> source = InputFormats::open(input, job, unitBytes, files))
        return source;
    if (extension == ".iso")
        return IsoImageSource::open(input);
    if (extension == ".chd")
        return ChdImageSource::open(input, job, parents);
    // Any other file, given the size of its units, is stored as raw data.
    if (unitBytes > 0)
        return RawImageSource::open(input, static_cast<uint32_t>(unitBytes));
    // Reached without a positive unit size; with one, a .bin has already been opened as raw data.
    // The substr drops the dot, so the message says "a bin file".
    if (extension == ".bin" || extension == ".raw")
        throw Error(ErrorCode::InvalidArgument, "a " + extension.substr(1) +
                                                    " file holds no track list; create from its CUE or GDI sheet, or "
                                                    "give a unit size to store it as raw data");
    throw Error(ErrorCode::InvalidArgument,
                "Unsupported input (use a .cue, .ccd, .gdi, .toc, .nrg, .iso, .chd, hard-disk image, .zip or .7z "
                "file, or give a unit size to store any file as raw data)");
}

nlohmann::json CompressOperation::sourceFields(const SourceFiles& files) {
    // Starting from an explicit array keeps "sources" a list, [] rather than null, when there are
    // no paths.
    nlohmann::json paths = nlohmann::json::array();
    for (const std::filesystem::path& path : files.paths())
        paths.push_back(SheetText::utf8FromPath(path));
    return {{"sources", paths}, {"input_bytes", files.bytes()}};
}

std::filesystem::path CompressOperation::targetPath(const std::filesystem::path& input,
                                                    const std::filesystem::path& output,
                                                    const std::filesystem::path& name) {
    // Records carry paths as UTF-8: a name that is not is written with "_" for the bytes that cannot be told.
    const std::filesystem::path file =
        SheetText::pathFromUtf8(OutputNames::validUtf8(SheetText::utf8FromPath(name)) + ".chd");
    // With no output, the CHD goes beside the input. Making the input absolute first gives a bare
    // "disc.cue" a real parent folder.
    if (output.empty())
        return std::filesystem::absolute(input).parent_path() / file;
    std::error_code error;
    // An existing directory is a folder even if its name ends in .chd, and so is a path without
    // that extension that does not exist yet. With the name "disc", /out/new gives
    // /out/new/disc.chd, while /out/x.chd is used as it stands unless it is a directory. The
    // error_code form keeps a missing path from throwing.
    if (std::filesystem::is_directory(output, error) || SheetText::lowerExtension(output) != ".chd")
        return std::filesystem::absolute(output) / file;
    return std::filesystem::absolute(output);
}

namespace {

std::string alreadyExists(const std::filesystem::path& target) {
    return "\"" + SheetText::utf8FromPath(target) + "\" already exists; nothing was written";
}

// The data SHA-1 of the CHD at `target`, from its header; nullopt when it is no CHD this engine reads.
std::optional<Sha1Digest> existingDataSha1(const std::filesystem::path& target) {
    try {
        const ChdReader existing(target);
        // An all-zero digest counts as none, so such a file cannot match a source.
        if (isZero(existing.info().rawSha1))
            return std::nullopt;
        return existing.info().rawSha1;
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace

nlohmann::json CompressOperation::run(const std::filesystem::path& input, const CompressOptions& options,
                                      OperationContext& context) {
    // For callers with no use for the source list; it still feeds the record.
    SourceFiles files;
    return run(input, options, context, files);
}

nlohmann::json CompressOperation::run(const std::filesystem::path& input, const CompressOptions& options,
                                      OperationContext& context, SourceFiles& files) {
    const auto started = std::chrono::steady_clock::now();
    ChdInput::requireFile(input);
    // One finder serves two purposes: opening the parent of the new CHD, and finding the parents
    // of an input that is itself a child CHD.
    ParentFinder parents(options.parents);
    // A copy, because the caller's options are const and the opened parent has to travel with them
    // to the writer.
    CompressOptions withParent = options;
    if (!options.parent.empty())
        withParent.parentChd = parents.open(options.parent, context);
    if (DiscArchive::isArchive(input)) {
        files.add(input);
        return ArchiveCompress::run(input, withParent, context);
    }
    const std::filesystem::path target = targetPath(input, options.output);
    // targetPath cleans the file name alone; the folder, or an explicit output path, is as the
    // caller gave it, so the whole path is checked here.
    OutputNames::requireUtf8(target);
    std::error_code error;
    // symlink_status does not follow links, so a link under the target name, even a dangling one,
    // counts as existing and is refused below as not a regular file.
    const auto existing = std::filesystem::symlink_status(target, error);
    if (std::filesystem::exists(existing)) {
        if (!std::filesystem::is_regular_file(existing))
            throw Error(ErrorCode::InvalidArgument, alreadyExists(target));
        // Compares file identity, not spelling, so a hard link or another path to the input is
        // caught too.
        if (std::filesystem::equivalent(target, input, error))
            throw Error(ErrorCode::InvalidArgument, "\"" + SheetText::utf8FromPath(target) +
                                                        "\" is the input itself: a new CHD made from a CHD needs "
                                                        "another name or folder");
    }

    const std::unique_ptr<MediaSource> source = openSource(input, context, files, options.unitBytes, parents);
    context.checkCancelled();
    // A child's parents, named apart from its sources: a caller that removes the sources must keep them.
    const auto* chd = dynamic_cast<const ChdImageSource*>(source.get());
    const nlohmann::json inputParents = chd ? chd->parentFiles() : std::vector<std::string>();

    // resume returns a record or throws, so an existing target does not reach the writing below.
    if (std::filesystem::exists(existing)) {
        nlohmann::json record = resume(target, *source, options, context);
        record.update(sourceFields(files));
        record["parents"] = inputParents;
        return record;
    }

    OutputFolder folder(target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path());
    OutputFiles outputs(folder.path(), context);
    const size_t output = outputs.add(SheetText::utf8FromPath(target.filename()));
    context.setTotal(source->logicalBytes());
    const ChdCreation created = ChdCreation::write(*source, outputs.descriptor(output), withParent, context);
    // Last chance to stop: an exception up to here leaves commit and keep uncalled.
    context.checkCancelled();
    outputs.commit();
    folder.keep();
    context.complete();

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string outputPath = SheetText::utf8FromPath(outputs.targetPath(output));
    nlohmann::json record = {{"success", true},
                             {"skipped", false},
                             {"output_path", outputPath},
                             {"outputs", nlohmann::json::array({outputPath})},
                             {"compression_ratio", created.ratio()},
                             {"codec_used", created.codecList()},
                             {"formatted", created.summary(outputPath, seconds)}};
    record.update(created.recordFields());
    record.update(sourceFields(files));
    record["parents"] = inputParents;
    return record;
}

// The cheap test comes first: the header's digest is read before the source is hashed in full, so
// a file without a usable digest is refused without that work.
nlohmann::json CompressOperation::resume(const std::filesystem::path& target, MediaSource& source,
                                         const CompressOptions& options, OperationContext& context) {
    // Only a CHD whose header says it holds this data is taken; anything else under the name is left alone.
    const std::optional<Sha1Digest> held = existingDataSha1(target);
    if (!held)
        throw Error(ErrorCode::InvalidArgument, alreadyExists(target));
    context.setTotal(source.logicalBytes());
    const Sha1Digest wanted = ChdCreation::dataSha1(source, options, context);
    context.checkCancelled();
    if (wanted != *held)
        throw Error(ErrorCode::InvalidArgument, alreadyExists(target) + " (it holds other data)");
    context.complete();
    const ChdReader existing(target);
    const ChdInfo& info = existing.info();
    std::string codecs;
    // Empty codec slots hold 0 and are left out of the list.
    for (uint32_t codec : info.codecs)
        if (codec != 0)
            codecs += (codecs.empty() ? "" : ",") + fourccName(codec);
    const std::string outputPath = SheetText::utf8FromPath(std::filesystem::absolute(target));
    const std::string line = "Skipped: " + SheetText::utf8FromPath(target.filename()) + " already holds this disc";
    // The ratio is a percentage with one decimal: 450 bytes for 700 logical ones gives 642.86,
    // rounded to 643, then 64.3; a logical size of zero gives 0.0 instead of a division by zero.
    // "verified" is false because the match rests on the digest in the header, not on a read-back
    // of the existing file.
    nlohmann::json record = {
        {"success", true},
        {"skipped", true},
        {"output_path", outputPath},
        {"outputs", nlohmann::json::array({outputPath})},
        {"compression_ratio",
         info.logicalBytes ? std::round(1000.0 * double(info.fileSize) / double(info.logicalBytes)) / 10.0 : 0.0},
        {"codec_used", codecs},
        {"data_sha1", toHex(info.rawSha1)},
        {"verified", false},
        {"reencoded", false},
        {"formatted", line + "\nData SHA-1: " + toHex(info.rawSha1)}};
    if (options.target)
        record["target"] = options.target->key;
    return record;
}

} // namespace tessaly
