/*
 * Builds a small dialog of fixed size with icon, title, version and an OK button, all placed by
 * pixel coordinates. The constructor does all the work, and OK closes the dialog through accept,
 * which hides it without destroying it, so one instance can be shown again.
 */
#include "app/InfoDialog.h"

#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

// CustomizeWindowHint turns off the default title bar hints, so the title, system menu and close
// button have to be asked for one by one.
InfoDialog::InfoDialog(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                  | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    // The icon lives in the application's resources; registering them twice is harmless, and
    // doing it here keeps the dialog whole in every program that makes it.
    Q_INIT_RESOURCE(resources);

    setObjectName(QStringLiteral("DLG_Info"));
    setWindowTitle(QStringLiteral("Info"));
    setFixedSize(299, 248);

    iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("I_Icon"));
    iconLabel->setGeometry(16, 16, 32, 32);
    iconLabel->setPixmap(QIcon(QStringLiteral(":/qvnlink.png")).pixmap(32, 32));

    titleLabel = new QLabel(QStringLiteral("Interfaceprogramm für QVN31/32"), this);
    titleLabel->setObjectName(QStringLiteral("L_Title"));
    titleLabel->setGeometry(64, 18, 227, 22);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);

    versionLabel = new QLabel(QStringLiteral("Version %1").arg(QLatin1String(Version)), this);
    versionLabel->setObjectName(QStringLiteral("L_Version"));
    versionLabel->setGeometry(64, 42, 227, 18);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("B_OK"));
    // Centred across with a 16 pixel margin below: x is (299 - 75) / 2 = 112 and y is 248 - 25 -
    // 16 = 207. The numbers repeat the size set above, so change them together.
    okButton->setGeometry((299 - 75) / 2, 248 - 25 - 16, 75, 25);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
}
