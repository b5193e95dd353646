#include "about/frmabout.h"

#include "about/sysinfo.h"
#include "common/appinfo.h"
#include "widgets/placement.h"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

namespace melvora {

namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QRect& geometry, const QString& text = QString()) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(geometry);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QRect& geometry, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(geometry);
  return button;
}

QPixmap iconPixmap(const QSize& box) {
  const QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) return QPixmap();
  const int side = std::min({box.width(), box.height(), 48});
  return icon.pixmap(QSize(side, side));
}

}  // namespace

LineControl::LineControl(std::array<Element, 2> elements, QWidget* parent)
    : QWidget(parent), elements_(std::move(elements)) {
  QRect bounds;
  for (const Element& e : elements_) {
    // A run of `width` pixels starting at the line itself.
    const bool horizontal = e.from.y() == e.to.y();
    const QRect run = horizontal ? QRect(QPoint(std::min(e.from.x(), e.to.x()), e.from.y()),
                                         QSize(std::abs(e.to.x() - e.from.x()) + 1, e.width))
                                 : QRect(QPoint(e.from.x(), std::min(e.from.y(), e.to.y())),
                                         QSize(e.width, std::abs(e.to.y() - e.from.y()) + 1));
    bounds = bounds.united(run);
  }
  setGeometry(bounds);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void LineControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Drawn from the last element to the first, so element 0 lies on top.
  for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
    const QPoint from = it->from - pos();
    const QPoint to = it->to - pos();
    if (from.y() == to.y())
      painter.fillRect(QRect(QPoint(std::min(from.x(), to.x()), from.y()),
                             QSize(std::abs(to.x() - from.x()) + 1, it->width)),
                       it->colour);
    else
      painter.fillRect(QRect(QPoint(from.x(), std::min(from.y(), to.y())),
                             QSize(it->width, std::abs(to.y() - from.y()) + 1)),
                       it->colour);
  }
}

frmAbout::frmAbout(IDialogs& dialogs, IRegistry& registry, IProcessServices& processes, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), registry_(registry), processes_(processes) {
  setObjectName(QStringLiteral("frmAbout"));
  // A fixed dialog border: a title and a close box, nothing to resize with.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(twips(5730), twips(3555));
  setSizeGripEnabled(false);

  // The labels are sized for an 8-point face: larger text would be clipped.
  QFont base = font();
  base.setPointSize(8);
  setFont(base);

  // Created in tab order, which is the order the focus chain keeps (labels
  // never take the focus, but they keep their place in it). The logo goes
  // first so the texts it overlaps stay on top.
  Image1 = makeLabel(this, "Image1", twipsRect(3360, 1560, 3000, 750));
  Image1->setPixmap(donationLogo());

  cmdOK = makeButton(this, "cmdOK", twipsRect(4245, 2625, 1260, 345), QStringLiteral("OK"));
  cmdOK->setDefault(true);

  picIcon = makeLabel(this, "picIcon", twipsRect(120, 120, 780, 780));
  picIcon->setAlignment(Qt::AlignCenter);

  cmdSysInfo = makeButton(this, "cmdSysInfo", twipsRect(4260, 3075, 1245, 345), QStringLiteral("&System Info..."));

  lblDescription = makeLabel(this, "lblDescription", twipsRect(1080, 1125, 3885, 690),
                             QStringLiteral("Enjoy karaoke player and manage your own karaoke file. rename file "
                                            "automatically and excelent search engine."));
  lblDescription->setWordWrap(true);

  lblDisclaimer = makeLabel(this, "lblDisclaimer", twipsRect(255, 2625, 3870, 825));
  lblDisclaimer->setWordWrap(true);

  lblTitle = makeLabel(this, "lblTitle", twipsRect(1050, 240, 3885, 480));
  QFont titleFont = base;
  titleFont.setPointSize(14);
  titleFont.setBold(true);
  lblTitle->setFont(titleFont);

  lblVersion = makeLabel(this, "lblVersion", twipsRect(1050, 780, 3885, 225));

  Label1 = makeLabel(this, "Label1", twipsRect(1080, 1920, 2415, 255),
                     QStringLiteral("Email : sing@example.org"));

  const QPoint greyFrom(twips(90), twips(2445)), greyTo(twips(5654), twips(2445));
  const QPoint whiteFrom(twips(105), twips(2460)), whiteTo(twips(5654), twips(2460));
  Line1 = new LineControl({LineControl::Element{whiteFrom, whiteTo, QColor(255, 255, 255), 2},
                           LineControl::Element{greyFrom, greyTo, QColor(128, 128, 128), 1}},
                          this);
  Line1->setObjectName(QStringLiteral("Line1"));

  connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
  connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);
}

frmAbout::~frmAbout() = default;

void frmAbout::Form_Load() {
  setWindowTitle(QStringLiteral("About "));
  lblVersion->setText(QStringLiteral("Version ") + versionText());
  lblTitle->setText(appTitle());
  // The icon may have been installed after the box was made.
  picIcon->setPixmap(iconPixmap(picIcon->size()));
}

void frmAbout::cmdOK_Click() { accept(); }

void frmAbout::cmdSysInfo_Click() { StartSysInfo(); }

void frmAbout::StartSysInfo() { melvora::StartSysInfo(registry_, processes_, dialogs_); }

bool frmAbout::GetKeyValue(HKEY KeyRoot, const QString& KeyName, const QString& SubKeyRef, QString& KeyVal) {
  return melvora::GetKeyValue(registry_, KeyRoot, KeyName, SubKeyRef, KeyVal);
}

namespace {
// Long enough for a window manager to have mapped and placed the box, short
// enough not to be seen as a jump.
constexpr int kRecentreAfterMapMs = 50;
}  // namespace

void frmAbout::showEvent(QShowEvent* event) {
  // Every opening loads the box afresh; a restore from the taskbar does not.
  if (!event->spontaneous()) {
    Form_Load();
    cmdOK->setFocus(Qt::OtherFocusReason);
    // Centred on the owner's window, whatever moved since. Once more after
    // the window system has mapped it: a window manager may place a dialog
    // it maps again where it last stood, after our move.
    if (parentWidget() != nullptr) {
      centreOnOwner(*this, *parentWidget()->window());
      QTimer::singleShot(kRecentreAfterMapMs, this, [this] {
        if (isVisible() && parentWidget() != nullptr) centreOnOwner(*this, *parentWidget()->window());
      });
    }
  }
  QDialog::showEvent(event);
}

void frmAbout::keyPressEvent(QKeyEvent* event) {
  // Esc presses the cancel button, which is OK.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    cmdOK->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

QPixmap donationLogo() {
  // A gold "Donate" pill with a heart, on a clear ground; the right part of
  // the picture is left clear because the box's edge cuts it off.
  QPixmap logo(200, 50);
  logo.fill(Qt::transparent);
  QPainter painter(&logo);
  painter.setRenderHint(QPainter::Antialiasing);

  const QRectF pill(2.5, 7.5, 146, 35);
  QLinearGradient fill(pill.topLeft(), pill.bottomLeft());
  fill.setColorAt(0.0, QColor(255, 214, 92));
  fill.setColorAt(1.0, QColor(240, 160, 40));
  painter.setPen(QPen(QColor(176, 110, 20), 1.0));
  painter.setBrush(fill);
  painter.drawRoundedRect(pill, 17, 17);

  QPainterPath heart;
  const QPointF c(24, 21);
  heart.moveTo(c.x(), c.y() + 14);
  heart.cubicTo(c.x() - 15, c.y() + 4, c.x() - 10, c.y() - 9, c.x(), c.y() - 2);
  heart.cubicTo(c.x() + 10, c.y() - 9, c.x() + 15, c.y() + 4, c.x(), c.y() + 14);
  painter.setPen(QPen(QColor(150, 20, 40), 1.0));
  painter.setBrush(QColor(214, 40, 60));
  painter.drawPath(heart);

  QFont font(QStringLiteral("Sans Serif"));
  font.setPixelSize(18);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(60, 40, 10));
  painter.drawText(QRectF(42, 7.5, 104, 35), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Donate"));
  return logo;
}

}  // namespace melvora
