// The cloud device popup (rctngl_Pop_CloudDev): the account's boards in the cloud, one row each
// with its picture, and the details of the chosen one (MAC, name, password, activation time) to
// change, remove or picture anew.
#pragma once

#include "nevIOTJSONAPI.h"
#include "untPopupHost.h"

#include <QImage>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class TShellBoxes;

// One row of the cloud device list: the picture, the name above and the MAC below.
class TCloudDevsCell : public QWidget {
    Q_OBJECT

public:
    static constexpr int CellHeight = 65;
    explicit TCloudDevsCell(QWidget* parent = nullptr);

    QString CellName() const;
    void SetCellName(const QString& text);
    QString CellMAC() const;
    void SetCellMAC(const QString& text);
    // The row's picture as fetched or uploaded (at most 200 x 200); null while it has none.
    QImage Picture() const { return FPicture; }
    void SetPicture(const QImage& picture);

private:
    TRectangle* FRctnglDev;
    QLabel* FLblName;
    QLabel* FLblMAC;
    QImage FPicture;
};

class TPopCloudDev : public TPopup {
    Q_OBJECT

public:
    TPopCloudDev(QWidget* parent, TRelabel& texts, TShellBoxes& boxes);

    // One row per board, the first one chosen; every row's picture is still to come.
    void Load(const QList<TDevInfoData>& devs);
    // Empties the list and the details.
    void Clear();
    int Count() const;
    TCloudDevsCell* Cell(int row) const;
    // The chosen row, or -1 when none is.
    int SelectedRow() const;
    QListWidget* List() const { return FList; }

    // A row's picture arrived: in the row, and in the details while it is the one shown (unless
    // the user chose a new picture there).
    void SetRowPicture(TCloudDevsCell* cell, const QImage& picture);
    // A row's board renamed and given a new password in the cloud.
    void SetRow(int row, const QString& name, const QString& password);
    void RemoveRow(int row);
    // The picture of the details: the row's, or the one chosen with "New Image".
    QImage Picture() const { return FPicture; }

signals:
    // The details' name and password for the chosen row (-1: none chosen).
    void changeRequested(int row, const QString& name, const QString& password);
    void removeRequested(int row);
    // "Upload" of the picture of the details for a row.
    void uploadRequested(int row, const QImage& picture);
    // A row goes (its picture is no longer wanted).
    void rowGoing(QObject* cell);

private:
    void ShowDetails(int row);
    void ShowPicture(const QImage& picture);
    void ClearDetails();

    TShellBoxes& FBoxes;
    QList<TDevInfoData> FDevs;
    QListWidget* FList;
    TRectangle* FImage;
    QLabel* FMAC;
    QLineEdit* FName;
    QLineEdit* FPassword;
    QLabel* FTime;
    QImage FPicture;
    // The picture shown is one the user chose ("New Image"), not the row's.
    bool FChosen = false;
};
