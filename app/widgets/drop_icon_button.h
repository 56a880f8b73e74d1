#pragma once

#include "services/model/chd_operation.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// One of the home screen's four square image buttons. Files and folders dropped on it from the desktop
// shell become plain paths that go, with the button's operation, to `onFilesDropped`; a click does nothing.
// While files hover over it, it highlights and grows by up to 30 % over its neighbours without changing its
// place in the layout. While busy it shows no highlight and ignores drops.
//
// The grown picture is painted by a mouse-transparent overlay widget placed on the top-level window and
// raised above everything else in it, so it can spill over neighbouring buttons and out of the row that
// holds them; at rest (and when the button is a window of its own) the button paints itself.
class DropIconButton : public QWidget {
    Q_OBJECT

public:
    using FilesDropped = std::function<void(ChdOperation, QStringList)>;

    // `assetPath` is the image's path among the application's resources ("assets/CHD read Icon1.png" is
    // read from ":/assets/CHD read Icon1.png"); a path starting with ":" or "/" is used as it is.
    DropIconButton(const QString& assetPath, ChdOperation operation, FilesDropped onFilesDropped,
                   QWidget* parent = nullptr);
    ~DropIconButton() override;

    ChdOperation operation() const { return _operation; }

    // While busy, drags neither highlight nor grow the button, and drops are ignored. A hover already
    // shown when the button turns busy ends with the next exit or drop.
    void setBusy(bool busy);
    bool isBusy() const { return _isBusy; }

    // The edge of the button's square in logical pixels; the widget's fixed size becomes that square.
    void setButtonSize(double size);
    double buttonSize() const { return _size; }

    // Runs what a real drop of these items runs: each item is a line of a "text/uri-list" or a plain
    // path (see DropPaths). Lets automation and tests drop without a desktop shell.
    void dropPaths(const QStringList& items);

    bool isHovering() const { return _isHovering; }
    // Position of the scale controller: 0 at rest, 1 fully grown.
    double scaleProgress() const { return _position; }
    double scale() const { return scaleForProgress(_position); }
    // True when the image could not be loaded and the container-coloured square with an icon is shown.
    bool showsFallback() const { return _image.isNull(); }

    // 1 + 0.3 × c(p), c being the ease-out cubic Bézier (0, 0)-(0.58, 1).
    static double scaleForProgress(double progress);
    QSize sizeHint() const override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void _onDragEntered();
    void _onDragExited();
    void _onDropped(const QStringList& items);
    void _runScale(double target);
    void _onScaleChanged(double position);
    void _placeOverlay();
    void _dropOverlay();
    QRect _overlayGeometry() const;
    void _paintPicture(QPainter& painter, const QRectF& square) const;
    void _paintImage(QPainter& painter, const QRectF& area) const;
    void _paintFallback(QPainter& painter, const QRectF& area) const;

    ChdOperation _operation;
    FilesDropped _onFilesDropped;
    bool _isBusy = false;
    double _size = 120.0;
    bool _isHovering = false;
    double _position = 0.0;
    QVariantAnimation* _scaleController;
    QImage _image;
    mutable QPixmap _scaledImage;
    mutable QSize _scaledFor;
    QString _iconFamily;
    QPointer<QWidget> _overlay;
};
