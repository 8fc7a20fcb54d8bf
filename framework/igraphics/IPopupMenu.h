#pragma once
// A popup menu tree: items with flags (checked, disabled, title, separator), optional submenus
// owned by their parent item, a root title, and a completion function.
//
// Shown with IGraphics::ShowPopupMenu, which is modal: when the user chooses an item, the menu that
// holds it gets the item's position as its chosen index and its completion function runs before
// ShowPopupMenu returns; a dismissed menu runs no completion. A submenu appended to a menu that
// already has a completion function inherits that function. User-interface thread only.
#include <memory>
#include <string>
#include <vector>

#include "IGraphicsStructs.h"

namespace iplug {
namespace igraphics {

class IPopupMenu {
public:
  class Item {
  public:
    enum Flags { kNoFlags = 0, kDisabled = 1, kTitle = 2, kChecked = 4, kSeparator = 8 };

    Item(const char* text, int flags = kNoFlags, int tag = -1)
      : mText(text ? text : ""), mFlags(flags), mTag(tag) {}
    // Takes ownership of pSubmenu.
    Item(const char* text, IPopupMenu* pSubmenu) : mText(text ? text : ""), mSubmenu(pSubmenu) {}
    Item(const Item& o) : mText(o.mText), mFlags(o.mFlags), mTag(o.mTag),
      mSubmenu(o.mSubmenu ? std::make_unique<IPopupMenu>(*o.mSubmenu) : nullptr) {}
    Item& operator=(const Item&) = delete;

    const char* GetText() const { return mText.c_str(); }
    void SetText(const char* text) { mText = text ? text : ""; }
    int GetFlags() const { return mFlags; }
    int GetTag() const { return mTag; }
    bool GetEnabled() const { return !(mFlags & kDisabled); }
    bool GetChecked() const { return (mFlags & kChecked) != 0; }
    bool GetIsTitle() const { return (mFlags & kTitle) != 0; }
    bool GetIsSeparator() const { return (mFlags & kSeparator) != 0; }
    // Whether a user may choose this item (not a separator, title, disabled item or submenu).
    bool IsChoosable() const { return GetEnabled() && !GetIsTitle() && !GetIsSeparator() && !mSubmenu; }
    void SetChecked(bool v) { mFlags = v ? (mFlags | kChecked) : (mFlags & ~kChecked); }
    void SetEnabled(bool v) { mFlags = v ? (mFlags & ~kDisabled) : (mFlags | kDisabled); }
    IPopupMenu* GetSubmenu() const { return mSubmenu.get(); }

  private:
    std::string mText;
    int mFlags = kNoFlags;
    int mTag = -1;
    std::unique_ptr<IPopupMenu> mSubmenu;
  };

  explicit IPopupMenu(const char* rootTitle = "", int prefix = 0, bool multiCheck = false,
                      std::initializer_list<const char*> items = {})
    : mRootTitle(rootTitle ? rootTitle : ""), mPrefix(prefix), mCanMultiCheck(multiCheck) {
    for (const char* t : items) AppendItem(t);
  }
  // Deep copy: submenus are copied too (the completion function is shared).
  IPopupMenu(const IPopupMenu& o)
    : mRootTitle(o.mRootTitle), mPrefix(o.mPrefix), mCanMultiCheck(o.mCanMultiCheck),
      mChosenIdx(o.mChosenIdx), mCompletion(o.mCompletion) {
    for (const auto& it : o.mItems) mItems.push_back(std::make_unique<Item>(*it));
  }
  IPopupMenu& operator=(const IPopupMenu&) = delete;

  // ---- Items ----
  // Appends (index -1) or inserts an item and takes ownership of it; returns it.
  Item* AppendItem(Item* pItem, int index = -1) {
    std::unique_ptr<Item> item(pItem);
    if (item->GetSubmenu() && mCompletion && !item->GetSubmenu()->mCompletion)
      item->GetSubmenu()->SetCompletion(mCompletion);
    if (index < 0 || index >= NItems()) {
      mItems.push_back(std::move(item));
      return mItems.back().get();
    }
    mItems.insert(mItems.begin() + index, std::move(item));
    return mItems[static_cast<size_t>(index)].get();
  }
  Item* AppendItem(const char* text, int flags = Item::kNoFlags, int tag = -1) {
    return AppendItem(new Item(text, flags, tag));
  }
  // An item that opens pSubmenu; the menu takes ownership of pSubmenu.
  Item* AppendItem(const char* text, IPopupMenu* pSubmenu, int index = -1) {
    return AppendItem(new Item(text, pSubmenu), index);
  }
  Item* AppendSeparator() { return AppendItem("", Item::kSeparator); }
  // Deletes every item and its submenu.
  void Clear() { mItems.clear(); mChosenIdx = -1; }

  int NItems() const { return static_cast<int>(mItems.size()); }
  Item* GetItem(int i) const { return (i >= 0 && i < NItems()) ? mItems[static_cast<size_t>(i)].get() : nullptr; }
  const char* GetItemText(int i) const { const Item* it = GetItem(i); return it ? it->GetText() : ""; }
  void CheckItem(int i, bool v) { if (Item* it = GetItem(i)) it->SetChecked(v); }
  void CheckItemAlone(int i) { for (int k = 0; k < NItems(); ++k) CheckItem(k, k == i); }
  bool IsItemChecked(int i) const { const Item* it = GetItem(i); return it && it->GetChecked(); }

  // ---- Root title, prefix, multi-check ----
  void SetRootTitle(const char* t) { mRootTitle = t ? t : ""; }
  const char* GetRootTitle() const { return mRootTitle.c_str(); }
  const char* RootTitle() const { return GetRootTitle(); }
  int GetPrefix() const { return mPrefix; }
  bool GetCanMultiCheck() const { return mCanMultiCheck; }

  // ---- Choice and completion ----
  // Position of the chosen item in this menu; -1 before a choice.
  int ChosenIndex() const { return mChosenIdx; }
  int GetChosenItemIdx() const { return mChosenIdx; }
  void SetChosenItemIdx(int i) { mChosenIdx = i; }
  Item* GetChosenItem() const { return GetItem(mChosenIdx); }
  // Sets the completion function of this menu (submenus appended later inherit it).
  void SetCompletion(IPopupFunction f) { mCompletion = std::move(f); }
  const IPopupFunction& GetCompletion() const { return mCompletion; }
  void ExecCompletion() { if (mCompletion) mCompletion(this); }

private:
  std::string mRootTitle;
  int mPrefix = 0;
  bool mCanMultiCheck = false;
  int mChosenIdx = -1;
  IPopupFunction mCompletion;
  std::vector<std::unique_ptr<Item>> mItems;
};

} // namespace igraphics
} // namespace iplug
