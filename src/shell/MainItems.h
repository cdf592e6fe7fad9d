#pragma once

// The main window's menus, menu items, toolbar buttons and toolbars, named as their objects are.
// The tables in MainComponents.cpp build them; the program reaches each one by its name here,
// and so do the tests, which use the real ones as a user does.

#include "platform/services/PlatformServices.h"

#include <cstddef>

namespace snap {

enum class TMainMenu { File1, EditMnu1, Preferences1, Image1, Window1, Help1, Count };

enum class TMainItem {
    FileNewItem,
    FileOpenItem,
    FileCloseItem,
    CloseAll1,
    ForceClose1,
    FileSaveItem,
    FileSaveAsItem,
    FileExportAsItem,
    Information1,
    Print1,
    PrintSetup1,
    FileExitItem,
    CopyItem,
    PasteItem,
    ShowConfig1,
    CaptureOptions1,
    ToolBars1,
    Rulers1,
    Desktop1,
    Area1,
    CaptureWindoworControl1,
    CaptureIcon1,
    WindowCascadeItem,
    TileHorzontallyItem,
    TileVerticallyItem,
    WindowArrangeItem,
    WindowMinimizeItem,
    WindowNextItem,
    WindowPreviousItem,
    Contents1,
    Components1,
    HelpAboutItem,
    ZoomIn1, // Image menu, after the captures
    ZoomOut1,
    ActualSize1,
    Count
};

enum class TMainButton {
    OpenBtn, // XToolBar1
    SaveBtn,
    SpeedButton22,
    CopyBtn, // XToolBar2
    PasteBtn,
    SpeedButton1, // XToolBar3
    SpeedButton2,
    SpeedButton3,
    SpeedButton33,
    SpeedButton15, // XToolBar4
    SpeedButton16,
    SpeedButton17,
    SpeedButton18,
    SpeedButton23,
    SpeedButton8,
    SpeedButton9,
    SpeedButton12, // XToolBar5
    SpeedButton28,
    SpeedButton4,
    SpeedButton32,
    ExitBtn,
    Count
};

enum class TMainToolBar { XToolBar1, XToolBar2, XToolBar3, XToolBar4, XToolBar5, Count };

template <typename Name> constexpr std::size_t Index(Name name)
{
    return static_cast<std::size_t>(name);
}

template <typename Name> constexpr std::size_t CountOf()
{
    return static_cast<std::size_t>(Name::Count);
}

// Where each capture starts in the main window: its Image menu item and its toolbar button.
struct TCaptureEntryPoints {
    TCaptureKind Kind;
    TMainItem Item;
    TMainButton Button;
};

inline constexpr TCaptureEntryPoints kCaptureEntryPoints[] = {
    {TCaptureKind::Desktop, TMainItem::Desktop1, TMainButton::SpeedButton1},
    {TCaptureKind::Area, TMainItem::Area1, TMainButton::SpeedButton2},
    {TCaptureKind::Window, TMainItem::CaptureWindoworControl1, TMainButton::SpeedButton3},
    {TCaptureKind::Icon, TMainItem::CaptureIcon1, TMainButton::SpeedButton33},
};

} // namespace snap
