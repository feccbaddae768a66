// A fixture over the fake host: the plug-in connected to a copy of its service table (so that a
// test can put its own function in one slot), a fresh ClientState, and helpers that lay out
// tables, rows and cells as plain property records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/host/services.h"
#include "client/state.h"
#include "fake_host.h"

class ListFixture : public ::testing::Test {
  public:
    static constexpr VsObjectId kList = 1;    // the list document
    static constexpr VsObjectId kTarget = 2;  // the document the list is applied to

    void SetUp() override {
        table_ = *host.services();
        hostConnect(&table_);
        resetClientState();
    }
    void TearDown() override {
        hostConnect(nullptr);
        EXPECT_EQ(host.live, 0) << "host memory not given back";
    }

    VsHostServices& services() { return table_; }

    // An object with text: one string item per piece.
    void setText(VsObjectId doc, VsObjectId obj, const std::vector<const char*>& pieces) {
        std::vector<VsTextItem>& items = host.texts[{doc, obj}];
        items.clear();
        int32_t offset = 0;
        for (const char* piece : pieces) {
            items.push_back(VsTextItem{offset, VS_TI_STRING, const_cast<char*>(piece), 0});
            offset += static_cast<int32_t>(std::char_traits<char>::length(piece));
        }
    }

    // A row of cells with these texts, ids from `first` on: row = first, cells first+1, ...
    VsObjectId addRow(VsObjectId doc, VsObjectId first, const std::vector<const char*>& cells) {
        VsObjectId row = first;
        VsObjectId previous = 0;
        for (size_t i = 0; i < cells.size(); ++i) {
            VsObjectId cell = first + 1 + static_cast<VsObjectId>(i);
            if (i == 0)
                host.ids[{doc, row, HP_FirstCell}] = cell;
            else
                host.ids[{doc, previous, HP_NextCell}] = cell;
            setText(doc, cell, {cells[i]});
            previous = cell;
        }
        return row;
    }

    // A table titled `title` (null: untitled) with these rows, chained after `previousTable`.
    void addTable(VsObjectId doc, VsObjectId table, VsObjectId previousTable, const char* title,
                  const std::vector<VsObjectId>& rows) {
        if (previousTable == 0)
            host.ids[{0, doc, HP_FirstTbl}] = table;
        else
            host.ids[{doc, previousTable, HP_NextTbl}] = table;
        if (title) {
            VsObjectId titlePgf = table + 1;
            host.ids[{doc, table, HP_TblTitle}] = titlePgf;
            setText(doc, titlePgf, {title});
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i == 0)
                host.ids[{doc, table, HP_FirstRow}] = rows[i];
            else
                host.ids[{doc, rows[i - 1], HP_NextRow}] = rows[i];
        }
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const fake::Alert& a : host.alerts) texts.push_back(a.message);
        return texts;
    }

    fake::Host host;

  private:
    VsHostServices table_{};
};
