/*
 * Builds the installer window and turns clicks into calls on the SetUp it owns, whose signals then
 * decide what is shown. The chosen folder, the two options and the button presses go from the
 * widgets to SetUp; progress, result and error text come back through its signals and getters. One
 * button serves two steps, so the current setup state decides whether a press installs or starts
 * the client. The panels have fixed sizes, and folding or unfolding the custom panel goes with a
 * matching change of the window height. With no title bar, the window does its own dragging and
 * edge painting.
 */
#include "installdlg.h"

#include "installlabels.h"
#include "noticemessagebox.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtDebug>

namespace {

// The fixed panels and the layout's margins add up to these: 12 + 258 + 142 + 12 = 424, and the
// custom panel's 90 brings it to 514. A change to a panel's height in initUi() has to be carried
// over here.
constexpr int kCompactHeight = 424;
constexpr int kExpandedHeight = 514;

// The image's url is quoted: unquoted, the "@" in its name makes the whole sheet unreadable.
const char *const kCheckBoxStyle =
    "QCheckBox{font-size:11px;color:#070707;text-align:center;} QCheckBox::indicator{width:14px;height:14px;}"
    "QCheckBox::indicator:unchecked{border:1px solid #DEE3EA;} QCheckBox::indicator:checked{border:1px solid "
    "#3D7EFF;image:url(\":/images/icon_choice_selection@2x.png\");}";

} // namespace

InstallDlg::InstallDlg(QWidget *parent)
    : QDialog(parent)
{
    // Creates m_folderEdit, which is null until then, so it has to run before the text is set.
    initUi();
    m_folderEdit->setText(m_setUp.setupPath());
}

InstallDlg::~InstallDlg() = default;

void InstallDlg::initUi()
{
    // Without a frame there are no system buttons and no title bar to drag; the two SvgLabels and
    // the mouse handlers below stand in for them.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QDialog{border-image:url(:/images/splash/bg_main_border.png);}"));
    // 520 for the panels plus a 12 pixel margin on either side.
    setFixedWidth(544);
    setMaximumHeight(kExpandedHeight);

    auto *topPanel = new QWidget(this);
    topPanel->setFixedSize(520, 258);
    // The QWidget rule reaches the child labels too, so each of them sets a background-image of
    // its own to replace this one.
    topPanel->setStyleSheet(
        QStringLiteral("QWidget{background-image:url(:/images/ico_setup_bg.png);background-repeat:no-repeat;}"));
    auto *logo = new QLabel(topPanel);
    logo->setGeometry(30, 28, 70, 17);
    logo->setStyleSheet(QStringLiteral("QLabel{background-image:url(:/images/ico_setup_logo.png);}"));
    auto *minimizeLabel = new SvgLabel(topPanel);
    minimizeLabel->setObjectName(QStringLiteral("minimizeLabel"));
    minimizeLabel->setGeometry(465, 12, 10, 10);
    minimizeLabel->setStyleSheet(QStringLiteral("QLabel{background-image:url(:/images/ico_win_min.svg);}"));
    auto *closeLabel = new SvgLabel(topPanel);
    closeLabel->setObjectName(QStringLiteral("closeLabel"));
    closeLabel->setGeometry(490, 12, 10, 10);
    closeLabel->setStyleSheet(QStringLiteral("QLabel{background-image:url(:/images/ico_win_close.svg);}"));

    auto *bottomPanel = new QWidget(this);
    bottomPanel->setFixedSize(520, 142);
    bottomPanel->setStyleSheet(QStringLiteral("QWidget{background-color:white;}"));
    m_installButton = new QPushButton(tr("立即安装"), bottomPanel);
    m_installButton->setObjectName(QStringLiteral("installButton"));
    m_installButton->setGeometry(192, 50, 160, 40);
    m_installButton->setStyleSheet(
        QStringLiteral("QPushButton{border-radius:5px; background-color: rgb(61, 126, 255);color:white;font-size:17px; "
                       "} QPushButton:hover{background-color:rgba(61, 126, 255,170);}"));
    m_errorLabel = new QLabel(bottomPanel);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    // Spans the whole bottom panel, so the other widgets there have to be hidden when it is shown.
    m_errorLabel->setGeometry(0, 0, 520, 142);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setStyleSheet(QStringLiteral("QLabel{font-size:12px;color:red;}"));
    m_progressBar = new QProgressBar(bottomPanel);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setGeometry(52, 54, 440, 4);
    m_progressBar->setAlignment(Qt::AlignCenter);
    m_progressBar->setTextVisible(false);
    m_progressBar->setStyleSheet(QStringLiteral("QProgressBar{height:30;background: red;color:rgb(255,255,0);}"));
    m_percentLabel = new QLabel(bottomPanel);
    m_percentLabel->setObjectName(QStringLiteral("percentLabel"));
    m_percentLabel->setGeometry(200, 60, 100, 12);
    m_percentLabel->setAlignment(Qt::AlignVCenter);
    m_percentLabel->setStyleSheet(QStringLiteral("QLabel{font-size:12px;}"));
    m_customInstallLabel = new ExpandLabel(bottomPanel);
    m_customInstallLabel->setObjectName(QStringLiteral("customInstallLabel"));
    m_customInstallLabel->setGeometry(410, 100, 100, 22);
    m_customInstallLabel->setText(tr("自定义安装"));
    m_customInstallLabel->setStyleSheet(QStringLiteral("QLabel{font-size:12px;color:rgb(7,7,7);}"));

    m_customPanel = new QWidget(this);
    m_customPanel->setObjectName(QStringLiteral("customPanel"));
    m_customPanel->setFixedSize(520, 90);
    m_customPanel->setStyleSheet(QStringLiteral("QWidget{background-color:white;}"));
    auto *folderCaption = new QLabel(tr("安装目录"), m_customPanel);
    folderCaption->setGeometry(30, 0, 48, 12);
    folderCaption->setStyleSheet(QStringLiteral("QLabel{font-size:12px;color:rgb(7,7,7);}"));
    m_folderEdit = new QLineEdit(m_customPanel);
    m_folderEdit->setObjectName(QStringLiteral("folderEdit"));
    m_folderEdit->setGeometry(30, 18, 355, 26);
    m_folderEdit->setStyleSheet(QStringLiteral("QLineEdit{font-size : 11px;color:rgb(7,7,7) ;border:2px solid "
                                               "rgb(220,220,220);} QLineEdit:focus{ border-color:rgb(0,102,255);}"));
    auto *browseButton = new QPushButton(tr("浏览..."), m_customPanel);
    browseButton->setObjectName(QStringLiteral("browseButton"));
    browseButton->setGeometry(390, 18, 80, 26);
    browseButton->setStyleSheet(
        QStringLiteral("QPushButton{font-size : 11px; color:#232323;border:1px solid rgb(220,220,220);}"));
    m_autoStartBox = new QCheckBox(tr("开机自动启动"), m_customPanel);
    m_autoStartBox->setObjectName(QStringLiteral("autoStartBox"));
    m_autoStartBox->setGeometry(32, 48, 100, 26);
    m_autoStartBox->setStyleSheet(QLatin1String(kCheckBoxStyle));
    m_desktopShortcutBox = new QCheckBox(tr("创建桌面图标"), m_customPanel);
    m_desktopShortcutBox->setObjectName(QStringLiteral("desktopShortcutBox"));
    m_desktopShortcutBox->setGeometry(128, 48, 100, 26);
    m_desktopShortcutBox->setStyleSheet(QLatin1String(kCheckBoxStyle));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    // The two height constants count panels and margins only, so any spacing here would make the
    // content taller than the window.
    layout->setSpacing(0);
    layout->addWidget(topPanel);
    layout->addWidget(bottomPanel);
    layout->addWidget(m_customPanel);
    layout->addStretch();

    m_customPanel->hide();
    m_progressBar->hide();
    m_percentLabel->hide();
    m_errorLabel->hide();
    setFixedHeight(kCompactHeight);

    connect(minimizeLabel, &SvgLabel::sigClick, this, &QWidget::showMinimized);
    connect(closeLabel, &SvgLabel::sigClick, this, &InstallDlg::onCloseClicked);
    // Hiding the panel alone would leave the window at 514, because a fixed height does not follow
    // the layout.
    connect(m_customInstallLabel, &ExpandLabel::sigExpand, this, [this](bool expanded) {
        m_customPanel->setVisible(expanded);
        setFixedHeight(expanded ? kExpandedHeight : kCompactHeight);
        update();
    });
    connect(m_installButton, &QPushButton::released, this, &InstallDlg::onInstallClicked);
    // The boxes start unchecked and SetUp's two flags start false, so they agree without a first
    // sync. A box checked by code before these connects would leave its flag false.
    connect(m_desktopShortcutBox, &QCheckBox::stateChanged, this,
            [this](int state) { m_setUp.setDesktopShortcut(state == Qt::Checked); });
    connect(m_autoStartBox, &QCheckBox::stateChanged, this,
            [this](int state) { m_setUp.setAutoStart(state == Qt::Checked); });
    connect(browseButton, &QPushButton::released, this, &InstallDlg::onChooseDirClicked);
    // SetUp lives in the dialog's thread, so these slots run inside its setters, before the setter
    // returns. They use the widgets without a null check and are therefore connected after all of
    // them exist.
    connect(&m_setUp, &SetUp::progressBarMaxValueChanged, this, &InstallDlg::onProgressMaxValueChanged);
    connect(&m_setUp, &SetUp::progressBarValueChanged, this, &InstallDlg::onProgressValueChanged);
    connect(&m_setUp, &SetUp::setupStateChanged, this, &InstallDlg::onSetupStateChanged);
}

void InstallDlg::onInstallClicked()
{
    qDebug() << "Clicked InstallBtn,Setup State: " << m_setUp.setupState();
    switch (m_setUp.setupState()) {
    case SetupStateClass::NoState:
        // A failed check is reported through onSetupStateChanged() before this call returns; the
        // result of the copy arrives there later.
        m_setUp.install();
        break;
    case SetupStateClass::InstallSuccess:
        m_setUp.exitAndStartApp();
        break;
    // A press while the copy runs or after a failure does nothing.
    default:
        break;
    }
}

void InstallDlg::onChooseDirClicked()
{
    const QString chosen = QFileDialog::getExistingDirectory(
        this, tr("选择安装目录"), m_setUp.setupPath(), QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled chooser keeps the folder there was.
    if (chosen.isEmpty())
        return;
    // The client gets a sub-folder of its own: choosing "/opt/apps" installs into
    // "/opt/apps/tivora". Choosing a folder already named "tivora" puts another one inside it.
    const QString path = chosen + QStringLiteral("/tivora");
    m_setUp.setSetupPath(path);
    m_folderEdit->setText(path);
    qDebug() << "Selected Dir Path: " << path;
}

void InstallDlg::onCloseClicked()
{
    // Only a running copy needs the question; in the other states closing ends the program at
    // once.
    if (m_setUp.setupState() == SetupStateClass::Installing) {
        NoticeMessageBox box(tr("确定放弃安装"), this);
        box.setContentText(tr("正在安装中..."));
        box.setCancelText(tr("关闭程序"));
        box.setOkText(tr("继续"));
        // Accepted means going on with the installation, and any other result ends the program.
        // exec() runs its own event loop, so progress and even the final result still reach the
        // dialog while the question is open.
        if (box.exec() == QDialog::Accepted)
            return;
    }
    m_setUp.exitApp();
}

void InstallDlg::onProgressMaxValueChanged(int max)
{
    qDebug() << "Max Progress Value: " << max;
    // install() sets the maximum while the state is still NoState, so at that point just the range
    // is stored and the bar stays hidden.
    m_progressBar->setMaximum(max);
    if (m_setUp.setupState() == SetupStateClass::Installing) {
        m_progressBar->show();
        m_percentLabel->show();
        updateProgressText(0);
    }
}

void InstallDlg::onProgressValueChanged(int value)
{
    qDebug() << "Current Progress Value: " << value;
    // QProgressBar ignores a value outside its range, which is why the maximum has to be set
    // before the first value arrives.
    m_progressBar->setValue(value);
    if (m_setUp.setupState() != SetupStateClass::Installing)
        return;
    // The first value that arrives while installing swaps the button and the custom panel for the
    // bar. The flag is not reset, so later values change only the numbers.
    if (!m_progressShown) {
        m_installButton->hide();
        m_customInstallLabel->hide();
        m_customPanel->hide();
        setFixedHeight(kCompactHeight);
        m_progressBar->show();
        m_percentLabel->show();
        m_progressShown = true;
    }
    updateProgressText(value);
}

void InstallDlg::updateProgressText(int value)
{
    const int max = m_setUp.progressBarMaxValue();
    // Integer division rounds down: 37 of 150 files gives 3700 / 150 = 24. A maximum of 0 shows 0
    // instead of dividing by it.
    const int percent = max > 0 ? value * 100 / max : 0;
    m_percentLabel->setText(QStringLiteral("安装中...(") + QString::number(percent) + QStringLiteral("%)"));
}

void InstallDlg::foldCustomPanel()
{
    // The first progress value has usually hidden the panel already, but install() can fail before
    // the copy starts, with the panel still open. Hiding the label as well keeps the user from
    // unfolding it again.
    m_customPanel->hide();
    setFixedHeight(kCompactHeight);
    m_customInstallLabel->hide();
    m_progressBar->hide();
    m_percentLabel->hide();
}

void InstallDlg::onSetupStateChanged(int state)
{
    if (state == SetupStateClass::InstallSuccess) {
        foldCustomPanel();
        m_installButton->setText(tr("开始体验"));
        // The first progress value hid the button. From now on a press finds InstallSuccess and
        // starts the client.
        m_installButton->show();
    } else if (state == SetupStateClass::InstallFail) {
        foldCustomPanel();
        // install() works once per SetUp, so a button left here could not start another attempt.
        m_installButton->hide();
        // Reads the text during the state change, so SetUp has to store the error before it sets
        // InstallFail.
        m_errorLabel->setText(tr("安装错误：(") + m_setUp.setupError() + tr(")请联系管理员"));
        m_errorLabel->show();
    }
}

void InstallDlg::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // The distance from the window's corner to the pointer stays constant during a drag. A press
    // at (500, 300) on a window at (420, 250) stores (80, 50); moving the pointer to (520, 310)
    // then puts the window at (440, 260).
    m_dragOffset = event->globalPos() - frameGeometry().topLeft();
}

void InstallDlg::mouseMoveEvent(QMouseEvent *event)
{
    // Tests buttons(), the set held down, because button() is NoButton for a move event.
    if (!(event->buttons() & Qt::LeftButton)) {
        QDialog::mouseMoveEvent(event);
        return;
    }
    move(event->globalPos() - m_dragOffset);
}

void InstallDlg::mouseReleaseEvent(QMouseEvent *event)
{
    QDialog::mouseReleaseEvent(event);
}

void InstallDlg::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // A soft grey edge, darker towards the inside.
    QPainter painter(this);
    // Each rectangle lies one pixel further in and is painted over the earlier ones, so the grey
    // adds up: the ring at depth 1 gets alpha 7 alone, the one at depth 3 gets 7, 8 and 9. The
    // last starts at 11, just outside the panels, which begin at 12 and cover the middle.
    for (int k = 1; k <= 11; ++k)
        painter.fillRect(QRect(k, k, width() - 2 * k, height() - 2 * k), QColor(175, 175, 175, k + 6));
}
