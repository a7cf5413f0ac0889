// Seeds of the helper protocol's fuzz targets: what each side really sends.
#include <string>
#include <vector>

std::vector<std::string> request_seeds() {
  // The first byte picks the line limit and where the input is split.
  return {
      std::string("\x80") + "{\"op\":\"status\",\"ids\":[1559212036,1564026768]}\n{\"op\":\"quit\"}\n",
      std::string("\x43") + "  {\"op\":\"download\",\"ids\":[5,5,0]}\r\n\t{\"op\":\"cancel\",\"ids\":7}",
      std::string("\xF0") + "{\"op\":\"unsubscribe\",\"ids\":[18446744073709551615],\"op\":\"quit\"}\n\n\xC2\xA0\n",
      std::string("\x1A") + "{\"op\":\"status\",\"ids\":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]}\n\xE2\x80\xA8x\n\xC3",
      std::string("\x60") + "{\"op\":\"download\",\"ids\":[1559212036,2000000104],\"refetch\":[2000000104,9]}\n",
  };
}

std::vector<std::string> event_seeds() {
  return {
      R"({"ev":"ready"})",
      R"({"ev":"error","code":"not_owned","message":"no"})",
      R"({"ev":"status","items":[{"id":222,"state":1}]})",
      R"({"ev":"progress","items":[{"id":5,"state":21,"done":10,"total":20,"folder":null},)"
      R"({"id":6,"state":5,"folder":"/s/w/6","size_on_disk":9,"timestamp":1700000000,"title":"CF"}]})",
      R"({"ev":"item_failed","id":7,"message":"Steam couldn't download it (IO failure)."})",
      R"({"ev":"done","items":[{"id":5,"state":4,"title":"CF"}],"failed":[6,7]})",
      R"({"ev":"cancelled"})",
      R"({"ev":"unsubscribing","id":111,"ok":false,"done":4294967295,"total":0})",
      R"({"ev":"unsubscribed","ids":[111],"failed":[222],"skipped":[3,4]})",
      R"({"ev":"rejected","message":"Tarnwick sent Steam a request it couldn't read."})",
      R"({"ev":"dry_run","would":["unsubscribe 5","line\nbreak\b\f\r\u00e9"]})",
      R"({"ev":"status","items":[{"id":1,"state":1,"id":2}],"ev":"status"})",
  };
}
