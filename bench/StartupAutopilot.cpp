// Preloaded (LD_PRELOAD) into `update` by bench_startup, never shipped: as soon as the login window shows it
// fills in the user name and password from BENCH_AUTOPILOT_USER and BENCH_AUTOPILOT_PASSWORD, picks the
// network labelled BENCH_AUTOPILOT_NETWORK (else the first) and presses OK; in the mode chooser it clicks
// the membership console's choice. Windows are recognised by their control ids alone.
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kOkButton = 1;
constexpr int kUserNameEdit = 1000;
constexpr int kPasswordEdit = 1001;
constexpr int kNetworkList = 1075;
constexpr int kConsoleModeButton = 1232;

template <class T>
T* findControl(const QWidget& window, int id) {
    for (T* candidate : window.findChildren<T*>())
        if (candidate->property("ctrlId").toInt() == id) return candidate;
    return nullptr;
}

QString environment(const char* name) {
    return QString::fromUtf8(std::getenv(name) ? std::getenv(name) : "");
}

bool logIn(const QWidget& window) {
    auto* user = findControl<QLineEdit>(window, kUserNameEdit);
    auto* password = findControl<QLineEdit>(window, kPasswordEdit);
    auto* networks = findControl<QComboBox>(window, kNetworkList);
    auto* ok = findControl<QAbstractButton>(window, kOkButton);
    if (!user || !password || !networks || !ok) return false;
    user->setText(environment("BENCH_AUTOPILOT_USER"));
    password->setText(environment("BENCH_AUTOPILOT_PASSWORD"));
    int network = networks->findText(environment("BENCH_AUTOPILOT_NETWORK"));
    networks->setCurrentIndex(network >= 0 ? network : 0);
    ok->click();
    return true;
}

// The console's choice is a label that acts on a click, or a button.
bool chooseConsole(const QWidget& window) {
    auto* console = findControl<QWidget>(window, kConsoleModeButton);
    if (!console) return false;
    if (!console->isEnabled()) std::fprintf(stderr, "autopilot: the console mode is not offered\n");
    if (auto* button = qobject_cast<QAbstractButton*>(console)) {
        button->click();
        return true;
    }
    const QPointF centre = QRectF(console->rect()).center();
    const QPointF global(console->mapToGlobal(centre.toPoint()));
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(console, &press);
    QCoreApplication::sendEvent(console, &release);
    return true;
}

class Autopilot : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            QPointer<QWidget> window(static_cast<QWidget*>(watched));
            // After the window's own show handling (which fills the network list).
            QTimer::singleShot(0, this, [window] {
                if (window && window->isVisible() && !logIn(*window)) chooseConsole(*window);
            });
        }
        return false;
    }
};

void installAutopilot() {
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new Autopilot(application));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installAutopilot)
