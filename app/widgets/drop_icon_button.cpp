/*
 * Takes dropped files, hands their paths to a callback and grows its picture while a drag hovers.
 * Drag events set the hover flag and start a run of the scale controller; the steps of that run go
 * through _onScaleChanged, which stores the position and decides whether the overlay or the button
 * itself shows the picture. Both paint through _paintPicture, so the picture looks the same in
 * either place. A drop or an exit clears the flag and runs the position back to 0, and only then
 * are dropped items decoded and passed on.
 */
#include "widgets/drop_icon_button.h"

#include "services/inputs/drop_paths.h"
#include "theme/ease_out_curve.h"
#include "theme/theme_roles.h"
#include "widgets/material_icons.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr double kFullRunMs = 150.0;
constexpr double kGrowth = 0.3;
constexpr double kImageRadius = 10.0;
constexpr double kHighlightRadius = 12.0;
constexpr double kHighlightBorder = 2.0;
constexpr double kIconRatio = 0.32;
const QString kUriList = QStringLiteral("text/uri-list");

QString accessibleNameFor(ChdOperation op) {
    // There is no default label, so a compiler can point out an operation that has no case here;
    // the return after the switch serves values outside the enumerators.
    switch (op) {
    case ChdOperation::read:
        return DropIconButton::tr("Read");
    case ChdOperation::compress:
        return DropIconButton::tr("Create");
    case ChdOperation::extract:
        return DropIconButton::tr("Extract");
    case ChdOperation::hash:
        return DropIconButton::tr("Hash");
    }
    return {};
}

QString accessibleDescriptionFor(ChdOperation op) {
    switch (op) {
    case ChdOperation::read:
        return DropIconButton::tr("Drop CHD files or folders here to show their header information.");
    case ChdOperation::compress:
        return DropIconButton::tr("Drop CUE or GDI sheets, disc images or folders here to create CHD files.");
    case ChdOperation::extract:
        return DropIconButton::tr("Drop CHD files or folders here to extract them to a sheet and raw tracks.");
    case ChdOperation::hash:
        return DropIconButton::tr("Drop CHD files or folders here to hash their tracks.");
    }
    return {};
}

MaterialIcon iconFor(ChdOperation op) {
    switch (op) {
    case ChdOperation::read:
        return MaterialIcon::infoOutline;
    case ChdOperation::compress:
        return MaterialIcon::compress;
    case ChdOperation::extract:
        return MaterialIcon::unarchive;
    case ChdOperation::hash:
        return MaterialIcon::tag;
    }
    return MaterialIcon::infoOutline;
}

} // namespace

DropIconButton::DropIconButton(const QString& assetPath, ChdOperation operation, FilesDropped onFilesDropped,
                               QWidget* parent)
    : QWidget(parent), _operation(operation), _onFilesDropped(std::move(onFilesDropped)),
      _scaleController(new QVariantAnimation(this)) {
    const bool usable = assetPath.startsWith(u':') || assetPath.startsWith(u'/');
    _image = QImage(usable ? assetPath : QStringLiteral(":/") + assetPath);
    _iconFamily = MaterialIcons::family();

    setAcceptDrops(true);
    setAccessibleName(accessibleNameFor(operation));
    setAccessibleDescription(accessibleDescriptionFor(operation));
    setButtonSize(_size);

    // The controller runs linearly; the curve is applied when the position becomes a scale.
    _scaleController->setEasingCurve(QEasingCurve::Linear);
    // Setting up a new run re-evaluates the stopped controller; only a running one moves the picture.
    connect(_scaleController, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (_scaleController->state() == QAbstractAnimation::Running)
            _onScaleChanged(value.toDouble());
    });
}

DropIconButton::~DropIconButton() {
    _scaleController->stop();
    // The overlay is a child of the top-level window, not of the button, so it has to be deleted
    // here. If the window has already deleted it, the QPointer is null and this does nothing.
    delete _overlay.data();
}

void DropIconButton::setBusy(bool busy) {
    _isBusy = busy;
}

void DropIconButton::setButtonSize(double size) {
    // Keeps the exact size, which buttonSize() reports and the fallback icon is measured from;
    // only the widget's edge is rounded.
    _size = size;
    // Whole pixels, rounded down so that four buttons never need more than the width they were sized from.
    const int edge = qMax(1, int(std::floor(size + 1e-6)));
    setFixedSize(edge, edge);
    if (_overlay && _overlay->isVisible())
        _placeOverlay();
    update();
}

QSize DropIconButton::sizeHint() const {
    return size();
}

double DropIconButton::scaleForProgress(double progress) {
    static const QEasingCurve curve = easeOutCurve();
    // Progress is clamped first, so 0 and anything below it give 1.0, and 1 and anything above it
    // give 1.3.
    return 1.0 + kGrowth * curve.valueForProgress(qBound(0.0, progress, 1.0));
}

void DropIconButton::dropPaths(const QStringList& items) {
    _onDropped(items);
}

void DropIconButton::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    // A refused drag returns before _onDragEntered, so it neither highlights nor grows the button.
    if (_isBusy || !mime || !(mime->hasFormat(kUriList) || mime->hasUrls())) {
        event->ignore();
        return;
    }
    // A copy, so that no source takes a move as licence to delete what it dragged.
    if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
    _onDragEntered();
}

void DropIconButton::dragMoveEvent(QDragMoveEvent* event) {
    // Each move event carries its own action, so the preference for a copy is stated again. The
    // busy flag is not consulted here; a button that turns busy during a hover refuses in
    // dropEvent.
    if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

void DropIconButton::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
    _onDragExited();
}

void DropIconButton::dropEvent(QDropEvent* event) {
    const QStringList items = event->mimeData() ? DropPaths::itemsFromMimeData(*event->mimeData()) : QStringList();
    if (_isBusy) {
        event->ignore();
    } else if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
    // Called for a refused drop as well, because _onDropped also ends the highlight and the
    // growth; it checks the busy flag itself before passing anything on.
    _onDropped(items);
}

void DropIconButton::_onDragEntered() {
    if (_isBusy)
        return;
    _isHovering = true;
    _runScale(1.0);
    // Needed even though a run was just requested: it repaints with the new hover flag, and when
    // the distance was too short for a run, _runScale has only set _position and left the overlay
    // as it was.
    _onScaleChanged(_position);
}

void DropIconButton::_onDragExited() {
    _isHovering = false;
    _runScale(0.0);
    _onScaleChanged(_position);
}

// The picture is sent back to rest before the callback is called, and nothing here touches the
// button after it, so the callback may change the button's state, for example to busy.
void DropIconButton::_onDropped(const QStringList& items) {
    _runScale(0.0);
    _isHovering = false;
    _onScaleChanged(_position);
    if (_isBusy)
        return;
    // One undecodable item voids the whole drop.
    const std::optional<QStringList> paths = DropPaths::pathsForItems(items);
    // An undecodable drop, an empty list and a missing callback all end here without a call.
    if (paths && !paths->isEmpty() && _onFilesDropped)
        _onFilesDropped(_operation, *paths);
}

void DropIconButton::_runScale(double target) {
    // A run starts where the controller stands and lasts in proportion to the distance left.
    _scaleController->stop();
    // A full run takes 150 ms. A drag that leaves when the position is 0.4 has 0.4 left to go
    // back, so it takes 60 ms and the speed stays the same.
    const int duration = qRound(kFullRunMs * std::abs(target - _position));
    // A distance below about 0.0033 rounds to 0 ms. The position then jumps to the target without
    // any signal, and the caller's own _onScaleChanged shows the result.
    if (duration <= 0) {
        _position = target;
        return;
    }
    _scaleController->setDuration(duration);
    // Starting from the current position keeps the picture from jumping when a drag leaves or
    // returns in the middle of a run.
    _scaleController->setStartValue(_position);
    _scaleController->setEndValue(target);
    _scaleController->start();
}

void DropIconButton::_onScaleChanged(double position) {
    // Stored before anything is repainted, since scale() and the choice of image density read it.
    // Back at exactly 0 the overlay is hidden and the update lets the button paint itself again.
    _position = position;
    if (_position > 0.0 && window() != this && isVisible())
        _placeOverlay();
    else if (_overlay)
        _overlay->hide();
    update();
}

QRect DropIconButton::_overlayGeometry() const {
    // Room for full growth on each side plus two spare pixels: a width of 120 gives 18 + 2 = 20,
    // so the overlay is 160 wide. It does not depend on the position, so the overlay keeps its
    // size during a run.
    const int margin = int(std::ceil(width() * kGrowth / 2.0)) + 2;
    const QPoint topLeft = mapTo(window(), QPoint(0, 0));
    return QRect(topLeft, size()).adjusted(-margin, -margin, margin, margin);
}

void DropIconButton::_placeOverlay() {
    // A button that now sits in another window needs a new overlay there, as the old one is a
    // child of the former window.
    if (!_overlay || _overlay->parentWidget() != window()) {
        _dropOverlay();
        _overlay = new QWidget(window());
        _overlay->setObjectName(QStringLiteral("DropIconButtonPicture"));
        _overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The overlay is a plain QWidget with no painting of its own; the filter lets the button
        // paint it.
        _overlay->installEventFilter(this);
    }
    _overlay->setGeometry(_overlayGeometry());
    if (!_overlay->isVisible())
        _overlay->show();
    _overlay->raise();
    _overlay->update();
}

void DropIconButton::_dropOverlay() {
    delete _overlay.data();
    _overlay = nullptr;
}

bool DropIconButton::event(QEvent* event) {
    switch (event->type()) {
    // The button may now be in a different window, so the overlay goes; the next call of
    // _placeOverlay makes one in the right place.
    case QEvent::ParentChange:
        _dropOverlay();
        break;
    // Hiding the button does not hide the overlay, which is not its child.
    case QEvent::Hide:
        if (_overlay)
            _overlay->hide();
        break;
    // The overlay is placed in window coordinates and does not follow the button by itself.
    case QEvent::Move:
    case QEvent::Resize:
        if (_overlay && _overlay->isVisible())
            _placeOverlay();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool DropIconButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _overlay && event->type() == QEvent::Paint) {
        QPainter painter(_overlay);
        const QRect square = _overlayGeometry();
        // Recovers the margin from the two widths: (160 - 120) / 2 = 20. The picture's resting
        // square then lies exactly over the button.
        const int margin = (square.width() - width()) / 2;
        _paintPicture(painter, QRectF(margin, margin, width(), height()));
        // Reports the paint event as handled, so it does not go on to the overlay.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DropIconButton::paintEvent(QPaintEvent*) {
    if (_overlay && _overlay->isVisible())
        return; // the overlay shows the grown picture
    QPainter painter(this);
    _paintPicture(painter, QRectF(rect()));
}

void DropIconButton::_paintPicture(QPainter& painter, const QRectF& square) const {
    const QPalette& pal = palette();
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QPointF centre = square.center();
    const double factor = scale();
    // Moving the centre to the origin, scaling and moving back makes the picture grow equally on
    // all sides.
    painter.translate(centre);
    painter.scale(factor, factor);
    painter.translate(-centre);

    QRectF content = square;
    if (_isHovering) {
        QColor fill = ThemeRoles::primary(pal);
        fill.setAlphaF(0.10f);
        QPainterPath box;
        box.addRoundedRect(square, kHighlightRadius, kHighlightRadius);
        painter.fillPath(box, fill);
        // Leaves room for the border, so a 120 square keeps 116 for the image.
        content = square.adjusted(kHighlightBorder, kHighlightBorder, -kHighlightBorder, -kHighlightBorder);
    }
    if (_image.isNull())
        _paintFallback(painter, content);
    else
        _paintImage(painter, content);
    if (_isHovering) {
        // A pen stroke is centred on its path. Insetting by half its width keeps the 2 pixel
        // border inside the square, and the radius of 11 puts its outer edge on the fill's radius
        // of 12.
        const double half = kHighlightBorder / 2.0;
        painter.setPen(QPen(ThemeRoles::primary(pal), kHighlightBorder));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(square.adjusted(half, half, -half, -half), kHighlightRadius - half,
                                kHighlightRadius - half);
    }
    painter.restore();
}

void DropIconButton::_paintImage(QPainter& painter, const QRectF& area) const {
    // Fit inside the area keeping the aspect ratio, never enlarged, centred.
    QSizeF fitted = QSizeF(_image.size()) / _image.devicePixelRatio();
    // A 400 by 200 image in a 120 square becomes 120 by 60; an 80 by 80 image stays as it is.
    if (fitted.width() > area.width() || fitted.height() > area.height())
        fitted.scale(area.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), fitted);
    target.moveCenter(area.center());

    // Rescale the source once per size and density; a grown button asks for its grown size so it stays sharp.
    const double density = painter.device()->devicePixelRatioF() * (_position > 0.0 ? 1.0 + kGrowth : 1.0);
    // At least one pixel each way, so that a very thin image never leads to an empty pixmap and a
    // division by zero below.
    const QSize pixels = (target.size() * density).toSize().expandedTo(QSize(1, 1));
    if (_scaledFor != pixels) {
        _scaledImage = QPixmap::fromImage(
            _image.scaled(pixels.boundedTo(_image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // Remembers the size asked for, not the size made, which is limited to the source's.
        // Otherwise a small image would be scaled again on every paint.
        _scaledFor = pixels;
    }

    QBrush texture(_scaledImage);
    QTransform place;
    place.translate(target.left(), target.top());
    // Stretches the pixmap's pixels over the target whatever size was made: 156 pixels on a target
    // of 120 are scaled by about 0.77.
    place.scale(target.width() / _scaledImage.width(), target.height() / _scaledImage.height());
    texture.setTransform(place);
    QPainterPath clip;
    clip.addRoundedRect(target, kImageRadius, kImageRadius);
    painter.fillPath(clip, texture);
}

void DropIconButton::_paintFallback(QPainter& painter, const QRectF& area) const {
    const QPalette& pal = palette();
    QPainterPath box;
    box.addRoundedRect(area, kImageRadius, kImageRadius);
    painter.fillPath(box, ThemeRoles::surfaceContainerHighest(pal));
    // Measured from the button's size, not from the area, so the icon is not affected by the inset
    // for the highlight border: 120 gives 38.4.
    const double edge = _size * kIconRatio;
    QRectF icon(0, 0, edge, edge);
    icon.moveCenter(area.center());
    MaterialIcons::paint(painter, icon, iconFor(_operation), ThemeRoles::primary(pal), _iconFamily);
}
