#include "ops/compress_operation.h"

#include "archive/disc_archive.h"
#include "media/cd_image_source.h"
#include "media/chd_image_source.h"
#include "media/chd_input.h"
#include "media/ecm_track_file.h"
#include "media/iso_image_source.h"
#include "ops/archive_compress.h"
#include "ops/input_formats.h"
#include "ops/operation_context.h"
#include "ops/output_files.h"
#include "ops/output_folder.h"
#include "ops/output_names.h"
#include "sheets/cue_sheet.h"
#include "sheets/gdi_sheet.h"
#include "sheets/sheet_text.h"
#include "util/error.h"

#include <chrono>

namespace tessaly {

std::unique_ptr<MediaSource> CompressOperation::openSource(const std::filesystem::path& input, JobControl& job,
                                                           int32_t unitBytes) {
    ChdInput::requireFile(input);
    const std::string extension = SheetText::lowerExtension(input);
    if (extension == ".cue")
        return CdImageSource::fromCue(CueSheet::load(input), job, EcmTrackFile::opener(job));
    if (extension == ".gdi")
        return CdImageSource::fromGdi(GdiSheet::load(input), job, EcmTrackFile::opener(job));
    if (std::unique_ptr<MediaSource> source = InputFormats::open(input, job, unitBytes))
        return source;
    if (extension == ".iso")
        return IsoImageSource::open(input);
    if (extension == ".chd")
        return ChdImageSource::open(input);
    if (extension == ".bin" || extension == ".raw")
        throw Error(ErrorCode::InvalidArgument,
                    "a " + extension.substr(1) + " file holds no track list; create from its CUE or GDI sheet");
    throw Error(ErrorCode::InvalidArgument,
                "Unsupported input (use a .cue, .gdi, .toc, .nrg, .iso, .chd, hard-disk image, .zip or .7z file)");
}

std::filesystem::path CompressOperation::targetPath(const std::filesystem::path& input,
                                                    const std::filesystem::path& output,
                                                    const std::filesystem::path& name) {
    // Records carry paths as UTF-8: a name that is not is written with "_" for the bytes that cannot be told.
    const std::filesystem::path file =
        SheetText::pathFromUtf8(OutputNames::validUtf8(SheetText::utf8FromPath(name)) + ".chd");
    if (output.empty())
        return std::filesystem::absolute(input).parent_path() / file;
    std::error_code error;
    if (std::filesystem::is_directory(output, error) || SheetText::lowerExtension(output) != ".chd")
        return std::filesystem::absolute(output) / file;
    return std::filesystem::absolute(output);
}

nlohmann::json CompressOperation::run(const std::filesystem::path& input, const CompressOptions& options,
                                      OperationContext& context) {
    const auto started = std::chrono::steady_clock::now();
    ChdInput::requireFile(input);
    if (DiscArchive::isArchive(input))
        return ArchiveCompress::run(input, options, context);
    const std::filesystem::path target = targetPath(input, options.output);
    OutputNames::requireUtf8(target);
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(target, error)))
        throw Error(ErrorCode::InvalidArgument,
                    "\"" + SheetText::utf8FromPath(target) + "\" already exists; nothing was written");

    const std::unique_ptr<MediaSource> source = openSource(input, context, options.unitBytes);
    context.checkCancelled();

    OutputFolder folder(target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path());
    OutputFiles outputs(folder.path());
    const size_t output = outputs.add(SheetText::utf8FromPath(target.filename()));
    context.setTotal(source->logicalBytes());
    const ChdCreation created = ChdCreation::write(*source, outputs.descriptor(output), options, context);
    context.checkCancelled();
    outputs.commit();
    folder.keep();
    context.complete();

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string outputPath = SheetText::utf8FromPath(outputs.targetPath(output));
    return {{"success", true},
            {"output_path", outputPath},
            {"outputs", nlohmann::json::array({outputPath})},
            {"compression_ratio", created.ratio()},
            {"codec_used", created.codecList()},
            {"formatted", created.summary(outputPath, seconds)}};
}

} // namespace tessaly
