#include "app/InfoDialog.h"

#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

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

    I_Icon = new QLabel(this);
    I_Icon->setObjectName(QStringLiteral("I_Icon"));
    I_Icon->setGeometry(16, 16, 32, 32);
    I_Icon->setPixmap(QIcon(QStringLiteral(":/qvnlink.png")).pixmap(32, 32));

    L_Title = new QLabel(QStringLiteral("Interfaceprogramm für QVN31/32"), this);
    L_Title->setObjectName(QStringLiteral("L_Title"));
    L_Title->setGeometry(64, 18, 227, 22);
    QFont bold = L_Title->font();
    bold.setBold(true);
    L_Title->setFont(bold);

    L_Version = new QLabel(QStringLiteral("Version %1").arg(QLatin1String(Version)), this);
    L_Version->setObjectName(QStringLiteral("L_Version"));
    L_Version->setGeometry(64, 42, 227, 18);

    B_OK = new QPushButton(QStringLiteral("OK"), this);
    B_OK->setObjectName(QStringLiteral("B_OK"));
    B_OK->setGeometry((299 - 75) / 2, 248 - 25 - 16, 75, 25);
    B_OK->setDefault(true);
    connect(B_OK, &QPushButton::clicked, this, &QDialog::accept);
}
