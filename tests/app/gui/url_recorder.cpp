/*
 * Registers for one URL scheme, collects the URLs Qt delivers, and unregisters on destruction.
 */
#include "url_recorder.h"

#include <QDesktopServices>

UrlRecorder::UrlRecorder(const QString& scheme) : _scheme(scheme) {
    // Qt calls the slot by this name at run time, so it must match the method.
    QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlRecorder::~UrlRecorder() {
    QDesktopServices::unsetUrlHandler(_scheme);
}

void UrlRecorder::open(const QUrl& url) {
    opened.append(url);
}
