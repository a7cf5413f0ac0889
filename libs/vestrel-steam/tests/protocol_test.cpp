#include "vestrel_steam/protocol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestrel_steam {
namespace {

constexpr WorkshopId kMaxId = 18446744073709551615ull;

// Every event kind: its exact text, read back to the same record and written
// again to the same bytes.
TEST(EventText, EveryKindRoundTripsByteForByte) {
  ItemInfo full{kMaxId, 4294967295u, "C:/w/\xC3\xA9 \\x", 12345, 1700000000, 5, 10, "T\t\"\xC3\xA9/\x7F\x01"};
  struct Case {
    Event event;
    std::string text;
  };
  const std::vector<Case> cases = {
      {events::Ready{}, R"({"ev":"ready"})"},
      {events::Error{ErrorCode::NotOwned, "no"}, R"({"ev":"error","code":"not_owned","message":"no"})"},
      {events::Error{ErrorCode::SteamNotRunning, ""}, R"({"ev":"error","code":"steam_not_running","message":""})"},
      {events::Error{ErrorCode::NotLoggedOn, "x"}, R"({"ev":"error","code":"not_logged_on","message":"x"})"},
      {events::Error{ErrorCode::InitFailed, "x"}, R"({"ev":"error","code":"init_failed","message":"x"})"},
      {events::Error{ErrorCode::BadRequest, "encode"}, R"({"ev":"error","code":"bad_request","message":"encode"})"},
      {events::Status{{ItemInfo{222, 1}}}, R"({"ev":"status","items":[{"id":222,"state":1}]})"},
      {events::Status{{}}, R"({"ev":"status","items":[]})"},
      {events::Progress{{full, ItemInfo{1, 0, "", std::nullopt, std::nullopt, 0, 0}}},
       "{\"ev\":\"progress\",\"items\":[{\"id\":18446744073709551615,\"state\":4294967295,"
       "\"folder\":\"C:/w/\xC3\xA9 \\\\x\",\"size_on_disk\":12345,\"timestamp\":1700000000,"
       "\"done\":5,\"total\":10,\"title\":\"T\\t\\\"\xC3\xA9/\x7F\\u0001\"},"
       "{\"id\":1,\"state\":0,\"folder\":\"\",\"done\":0,\"total\":0}]}"},
      {events::ItemFailed{7, "Steam couldn't download it (IO failure)."},
       R"({"ev":"item_failed","id":7,"message":"Steam couldn't download it (IO failure)."})"},
      {events::Done{{ItemInfo{5, 4, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "CF"}}, {6, 7}},
       R"({"ev":"done","items":[{"id":5,"state":4,"title":"CF"}],"failed":[6,7]})"},
      {events::Done{{}, {}}, R"({"ev":"done","items":[],"failed":[]})"},
      {events::Cancelled{}, R"({"ev":"cancelled"})"},
      {events::Unsubscribing{111, true, 1, 2}, R"({"ev":"unsubscribing","id":111,"ok":true,"done":1,"total":2})"},
      {events::Unsubscribing{111, false, 4294967295u, 0}, R"({"ev":"unsubscribing","id":111,"ok":false,"done":4294967295,"total":0})"},
      {events::Unsubscribed{{111}, {222}, {}}, R"({"ev":"unsubscribed","ids":[111],"failed":[222]})"},
      {events::Unsubscribed{{}, {}, {3, 4}}, R"({"ev":"unsubscribed","ids":[],"failed":[],"skipped":[3,4]})"},
      {events::Rejected{"Tarnwick sent Steam a request it couldn't read."},
       R"({"ev":"rejected","message":"Tarnwick sent Steam a request it couldn't read."})"},
      {events::DryRun{{"unsubscribe 5", "line\nbreak\b\f\r"}}, R"({"ev":"dry_run","would":["unsubscribe 5","line\nbreak\b\f\r"]})"},
      {events::DryRun{{}}, R"({"ev":"dry_run","would":[]})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_event(c.event), c.text);
    auto back = read_event(c.text);
    ASSERT_TRUE(back) << c.text << ": " << back.error();
    EXPECT_EQ(*back, c.event) << c.text;
    EXPECT_EQ(encode_event(*back), c.text);
  }
}

TEST(EventText, InvalidUtf8InATextGivesTheFixedEncodeLine) {
  const std::string line = encode_event(events::ItemFailed{1, "bad \xFF byte"});
  EXPECT_EQ(line, R"({"ev":"error","code":"bad_request","message":"encode"})");
  EXPECT_EQ(line.size(), 54u);
  auto back = read_event(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, Event(events::Error{ErrorCode::BadRequest, "encode"}));
}

TEST(RequestText, EveryKindRoundTripsByteForByte) {
  struct Case {
    Request request;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{Op::Status, {111, 222}}, R"({"op":"status","ids":[111,222]})"},
      {{Op::Download, {kMaxId}}, R"({"op":"download","ids":[18446744073709551615]})"},
      {{Op::Download, {5, 6}, {6}}, R"({"op":"download","ids":[5,6],"refetch":[6]})"},
      {{Op::Unsubscribe, {}}, R"({"op":"unsubscribe","ids":[]})"},
      {{Op::Cancel, {}}, R"({"op":"cancel"})"},
      {{Op::Quit, {}}, R"({"op":"quit"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_request(c.request), c.text);
    auto back = read_request(c.text);
    ASSERT_TRUE(back) << c.text << ": " << back.error();
    EXPECT_EQ(*back, c.request);
  }
}

TEST(ReadRequest, AcceptsWhatTheRulesAllow) {
  struct Case {
    std::string line;
    Request want;
  };
  const std::vector<Case> cases = {
      {R"({"ids":[5],"op":"status"})", {Op::Status, {5}}},
      {R"({"op":"quit","ids":"x"})", {Op::Quit, {}}},
      {R"({"op":"cancel","ids":[1],"ids":[2]})", {Op::Cancel, {}}},
      {R"({"op":"download","ids":[0,7,7],"extra":{"a":[1,{"b":null}]},"extra":1})", {Op::Download, {0, 7, 7}}},
      {R"({"op":"status","ids":[]})", {Op::Status, {}}},
      {R"( {"op" : "unsubscribe" , "ids" : [ 1 , 2 ] } )", {Op::Unsubscribe, {1, 2}}},
      // Only a download reads what to fetch again; the others pass it over.
      {R"({"op":"download","ids":[1,2],"refetch":[]})", {Op::Download, {1, 2}}},
      {R"({"op":"status","ids":[1],"refetch":"x","refetch":1})", {Op::Status, {1}}},
  };
  for (const auto& c : cases) {
    auto r = read_request(c.line);
    ASSERT_TRUE(r) << c.line << ": " << r.error();
    EXPECT_EQ(*r, c.want) << c.line;
  }
}

TEST(ReadRequest, RefusesWhatTheRulesForbid) {
  const std::vector<std::string> lines = {
      R"({"op":"Status","ids":[1]})",
      R"({"op":"status"})",
      R"({"op":"status","ids":[1],"ids":[2]})",
      R"({"op":"quit","op":"quit"})",
      R"({"op":"status","ids":[1.0]})",
      R"({"op":"status","ids":[-1]})",
      R"({"op":"status","ids":[-0]})",
      R"({"op":"status","ids":[1e3]})",
      R"({"op":"status","ids":[18446744073709551616]})",
      R"({"op":"status","ids":["5"]})",
      R"({"op":"status","ids":[null]})",
      R"({"op":"status","ids":5})",
      R"({"ids":[5]})",
      R"({"op":5})",
      R"({"op":"launch"})",
      R"({"op":"quit"} {"op":"quit"})",
      R"({"op":"quit"}x)",
      R"(["op","quit"])",
      R"("quit")",
      R"({"op":"quit",})",
      R"({"op":"quit" /* no comments */})",
      R"({"op":"download","ids":[1],"refetch":1})",
      R"({"op":"download","ids":[1],"refetch":[-1]})",
      R"({"op":"download","ids":[1],"refetch":[1],"refetch":[1]})",
      "",
  };
  for (const auto& line : lines) {
    auto r = read_request(line);
    EXPECT_FALSE(r) << line;
    if (!r) {
      EXPECT_FALSE(r.error().empty());
      EXPECT_EQ(r.error().find('\n'), std::string::npos) << "one line: " << r.error();
    }
  }
}

// A line that is nothing but nesting must not bring the reader down.
TEST(ReadRequest, DeepNestingWithinTheLimitIsHandled) {
  const std::size_t depth = (kMaxRequestBytes - 30) / 2;
  std::string line = R"({"op":"quit","x":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  ASSERT_LE(line.size(), kMaxRequestBytes);
  auto r = read_request(line);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->op, Op::Quit);
}

TEST(ReadEvent, OptionalAndMissingFields) {
  auto unsub = read_event(R"({"ev":"unsubscribed","ids":[],"failed":[]})");
  ASSERT_TRUE(unsub);
  EXPECT_EQ(*unsub, Event(events::Unsubscribed{}));

  auto item = read_event(R"({"ev":"status","items":[{"id":1,"state":4,"title":null,"folder":null,"extra":true}]})");
  ASSERT_TRUE(item) << item.error();
  EXPECT_EQ(*item, Event(events::Status{{ItemInfo{1, 4}}}));

  auto ready = read_event(R"({"ev":"ready","code":5,"items":"x"})");
  ASSERT_TRUE(ready);
  EXPECT_EQ(*ready, Event(events::Ready{}));
}

TEST(ReadEvent, RefusesWhatTheRulesForbid) {
  const std::vector<std::string> lines = {
      R"({"ev":"done","items":[]})",
      R"({"ev":"unsubscribing","id":1,"ok":true,"done":4294967296,"total":1})",
      R"({"ev":"unsubscribing","id":1,"ok":1,"done":1,"total":1})",
      R"({"ev":"ready","ev":"ready"})",
      R"({"ev":"status","items":[{"id":1,"state":4,"id":2}]})",
      R"({"ev":"ready","x":{"a":1,"a":1}})",
      R"({"ev":"status","items":[{"id":1}]})",
      R"({"ev":"status","items":[{"id":1,"state":4,"timestamp":4294967296}]})",
      R"({"ev":"status","items":[{"id":1,"state":4,"title":5}]})",
      R"({"ev":"status","items":[{"id":1,"state":-4}]})",
      R"({"ev":"error","code":"nope","message":"x"})",
      R"({"ev":"error","code":"init_failed"})",
      R"({"ev":"dry_run","would":[1]})",
      R"({"ev":"Ready"})",
      R"({"op":"quit"})",
      R"({"ev":"item_failed","id":1.5,"message":"x"})",
      "",
  };
  for (const auto& line : lines) EXPECT_FALSE(read_event(line)) << line;
}

TEST(ValidateIds, Table) {
  struct Case {
    Request request;
    std::optional<std::string> error;
    std::vector<WorkshopId> after;
  };
  std::vector<WorkshopId> distinct512(512), distinct513(513);
  for (std::size_t i = 0; i < 513; ++i) (i < 512 ? distinct512[i] : distinct513[i]) = i + 1;
  for (std::size_t i = 0; i < 512; ++i) distinct513[i] = i + 1;
  const std::vector<Case> cases = {
      {{Op::Download, {7, 3, 7, 3, 9}}, std::nullopt, {7, 3, 9}},
      {{Op::Download, distinct512}, std::nullopt, distinct512},
      {{Op::Download, distinct513}, "too many Workshop ids (513 > 512)", distinct513},
      {{Op::Unsubscribe, std::vector<WorkshopId>(513, 5)}, "too many Workshop ids (513 > 512)", {}},
      {{Op::Status, std::vector<WorkshopId>(512, 5)}, std::nullopt, {5}},
      {{Op::Status, {5, 0}}, "Workshop id 0 is a local mod, not a Workshop item", {}},
      {{Op::Status, {}}, "no Workshop ids", {}},
      {{Op::Cancel, {}}, std::nullopt, {}},
      {{Op::Quit, {}}, std::nullopt, {}},
  };
  for (auto c : cases) {
    auto r = validate_ids(c.request);
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.error);
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(c.request.ids, c.after);
    }
  }
}

// What to fetch again is some of the ids, each once; anything else is the
// caller's error, as a bad id is.
TEST(ValidateIds, RefetchIsSomeOfTheIds) {
  const struct {
    Request request;
    std::optional<std::string> error;
    std::vector<WorkshopId> after;
  } cases[] = {
      {{Op::Download, {7, 3, 7}, {3, 3, 7}}, std::nullopt, {3, 7}},
      {{Op::Download, {7, 3}, {}}, std::nullopt, {}},
      {{Op::Download, {7, 3}, {3, 9}}, "refetch id 9 is not one of the ids", {}},
      {{Op::Download, {7}, {0}}, "refetch id 0 is not one of the ids", {}},
  };
  for (auto c : cases) {
    auto r = validate_ids(c.request);
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.error);
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(c.request.refetch, c.after);
    }
  }
}

TEST(DryRunPlan, Table) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(dry_run_plan({Op::Status, {5, 6}}),
            (Lines{"read state + install info of 5", "read state + install info of 6"}));
  EXPECT_EQ(dry_run_plan({Op::Download, {1, 2}}),
            (Lines{"subscribe 1 (only if not subscribed yet)",
                   "download 1 with high priority (only if missing or out of date)",
                   "subscribe 2 (only if not subscribed yet)",
                   "download 2 with high priority (only if missing or out of date)",
                   "poll progress until all are ready"}));
  EXPECT_EQ(dry_run_plan({Op::Download, {}}), (Lines{"poll progress until all are ready"}));
  EXPECT_EQ(dry_run_plan({Op::Download, {1, 2}, {2}}),
            (Lines{"subscribe 1 (only if not subscribed yet)",
                   "download 1 with high priority (only if missing or out of date)",
                   "subscribe 2 (only if not subscribed yet)",
                   "download 2 with high priority (even if installed and current)",
                   "poll progress until all are ready"}));
  EXPECT_EQ(dry_run_plan({Op::Unsubscribe, {9}}), (Lines{"unsubscribe 9"}));
  EXPECT_EQ(dry_run_plan({Op::Cancel, {}}), (Lines{"stop waiting for the download"}));
  EXPECT_EQ(dry_run_plan({Op::Quit, {}}), Lines{});
}

TEST(RemovalTally, FirstResultStandsAndFinishingFillsTheRest) {
  {
    RemovalTally t;
    t.record(5, false);
    t.record(5, true);
    EXPECT_EQ(std::move(t).finish_skipped(std::vector<WorkshopId>{5}), (RemovalLists{{}, {5}, {}}));
  }
  {
    RemovalTally t;
    t.record(5, true);
    EXPECT_EQ(std::move(t).finish_skipped(std::vector<WorkshopId>{5, 6, 6}), (RemovalLists{{5}, {}, {6}}));
  }
  {
    RemovalTally t;
    const std::vector<WorkshopId> asked{1, 2};
    t.record_asked(asked, 3, true);
    EXPECT_FALSE(t.contains(3));
    EXPECT_FALSE(t.has_results());
    t.record_asked(asked, 2, true);
    EXPECT_TRUE(t.has_results());
    EXPECT_EQ(std::move(t).finish_failed(asked), (RemovalLists{{2}, {1}, {}}));
  }
  {
    RemovalTally t;
    EXPECT_EQ(std::move(t).finish_failed(std::vector<WorkshopId>{1, 2}), (RemovalLists{{}, {1, 2}, {}}));
  }
}

TEST(UnsubscribedEvent, SkippedLeftOutOnlyWhenEmpty) {
  RemovalTally t;
  t.record(111, true);
  t.record(222, false);
  EXPECT_EQ(encode_event(unsubscribed_event(std::move(t).finish_skipped(std::vector<WorkshopId>{111, 222}))),
            R"({"ev":"unsubscribed","ids":[111],"failed":[222]})");
}

// ---------------------------------------------------------------- line splitting

std::vector<RequestLineSplitter::Piece> split(std::string_view input, std::size_t chunk = 1 << 20,
                                              std::size_t limit = kMaxRequestBytes) {
  RequestLineSplitter s(limit);
  std::vector<RequestLineSplitter::Piece> out;
  for (std::size_t i = 0; i < input.size() && !s.stopped(); i += chunk)
    s.feed(input.substr(i, chunk), out);
  s.finish(out);
  return out;
}

using Kind = RequestLineSplitter::Kind;

TEST(RequestLineSplitter, TrimsAndSkipsBlankLines) {
  // NEL, no-break space, ideographic space: Unicode white space around the line.
  const std::string input = "  \t\r\n\r\n\xC2\x85\xC2\xA0{\"op\":\"quit\"}\xE3\x80\x80 \r\n   \nlast";
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
    auto pieces = split(input, chunk);
    ASSERT_EQ(pieces.size(), 2u) << chunk;
    EXPECT_EQ(pieces[0].kind, Kind::Line);
    EXPECT_EQ(pieces[0].text, R"({"op":"quit"})");
    EXPECT_EQ(pieces[1].text, "last");
  }
  // Inner white space stays.
  auto inner = split("a \r b\n");
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0].text, "a \r b");
}

TEST(RequestLineSplitter, LimitAppliesAfterTrimming) {
  const std::size_t limit = 16;
  const std::string exact(limit, 'x');
  struct Case {
    std::string line;
    Kind kind;
  };
  const std::vector<Case> cases = {
      {exact, Kind::Line},
      {exact + "x", Kind::TooLong},
      {std::string(100, ' ') + exact + std::string(100, ' '), Kind::Line},
      {exact + std::string(100, ' ') + "x", Kind::TooLong},
      {"x" + std::string(limit - 2, ' ') + "x", Kind::Line},
      {"x" + std::string(limit - 1, ' ') + "x", Kind::TooLong},
      {exact.substr(2) + "\xE3\x80\x80\xE3\x80\x80", Kind::Line},
  };
  for (const auto& c : cases) {
    auto pieces = split(c.line + "\n", 5, limit);
    ASSERT_EQ(pieces.size(), 1u) << c.line;
    EXPECT_EQ(pieces[0].kind, c.kind) << c.line;
    if (c.kind == Kind::Line) {
      EXPECT_EQ(pieces[0].text, std::string(trim_white_space(c.line)));
    }
  }
}

TEST(RequestLineSplitter, RealLimitIsSixtyFourKibibytes) {
  const std::string prefix = R"({"op":"quit","pad":")";
  auto line_of = [&](std::size_t size) { return prefix + std::string(size - prefix.size() - 2, 'a') + "\"}"; };
  auto exact = split(line_of(65536) + "\n" + line_of(65537) + "\n");
  ASSERT_EQ(exact.size(), 2u);
  EXPECT_EQ(exact[0].kind, Kind::Line);
  EXPECT_EQ(exact[0].text.size(), 65536u);
  EXPECT_TRUE(read_request(exact[0].text));
  EXPECT_EQ(exact[1].kind, Kind::TooLong);
}

TEST(RequestLineSplitter, InvalidUtf8EndsTheInput) {
  const std::vector<std::string> bad = {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82\n"};
  for (const auto& b : bad) {
    auto pieces = split("{\"op\":\"cancel\"}\n{\"op\":\"" + b + "\"}\n{\"op\":\"quit\"}\n");
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].kind, Kind::Line);
    EXPECT_EQ(pieces[1].kind, Kind::Invalid);
  }
  // Cut short by the end of input.
  auto cut = split("ok\n\xE2\x82");
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[1].kind, Kind::Invalid);
  // A line far over the limit is still checked as it streams past.
  auto long_bad = split(std::string(200000, 'a') + "\xFF\nnext\n");
  ASSERT_EQ(long_bad.size(), 1u);
  EXPECT_EQ(long_bad[0].kind, Kind::Invalid);
}

TEST(TrimWhiteSpace, UnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_white_space(" \t\xE2\x80\x83 x y \xE2\x80\xA8\n"), "x y");
  EXPECT_EQ(trim_white_space("\xC2\xA0"), "");
  // Zero-width space is not white space.
  EXPECT_EQ(trim_white_space("\xE2\x80\x8B"), "\xE2\x80\x8B");
  EXPECT_EQ(trim_white_space("\xC3\xA9 "), "\xC3\xA9");
}

TEST(ItemIsReady, InstalledWithNothingPending) {
  EXPECT_TRUE(item_is_ready(kStateInstalled));
  EXPECT_TRUE(item_is_ready(kStateInstalled | 2 | 64));
  EXPECT_FALSE(item_is_ready(kStateSubscribed));
  EXPECT_FALSE(item_is_ready(kStateInstalled | kStateNeedsUpdate));
  EXPECT_FALSE(item_is_ready(kStateInstalled | kStateDownloading));
  EXPECT_FALSE(item_is_ready(kStateInstalled | kStatePending));
}

}  // namespace
}  // namespace vestrel_steam
