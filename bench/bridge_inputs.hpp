#pragma once
// Call records for bridge_bench, made here since the bench has no network:
// a shop's order as the page sends it, a large record of nested parameters,
// and a document of the shape of a social feed's search results (most of its
// bytes are strings: Chinese and Japanese text, links with escaped slashes,
// HTML with escaped quotes, a few \u escapes) as one parameter. Deterministic.
#include <cstdint>
#include <string>

namespace bench {

// About 2 KB: one order with its lines, customer and payments.
inline std::string orderRecord() {
  std::string lines;
  const char* names[] = {"有机牛奶 1L",  "全麦面包",  "鸡蛋 (12枚)", "苹果 富士",
                         "矿泉水 550ml", "酸奶 原味", "大米 5kg",    "食用油 1.8L"};
  for (int i = 0; i < 8; ++i) {
    if (i) lines += ",";
    lines += R"({"sku":"SKU-)" + std::to_string(100200 + i * 37) + R"(","name":")" + names[i] + R"(","qty":)" +
             std::to_string(1 + i % 3) + R"(,"unitPrice":)" + std::to_string(3 + i * 4) +
             R"(.50,"discount":0,"taxRate":0.13,"barcode":"69)" + std::to_string(21000000000LL + i * 7919) +
             R"(","note":""})";
  }
  return R"({"id":48213,"method":"order.save","params":[{"orderNo":"ZV-2027-000481","shopId":"S-0042",)"
         R"("cashier":{"id":"C-17","name":"李小红"},"createdAt":"2027-01-04T10:15:22+08:00",)"
         R"("customer":{"memberNo":"M-883120","name":"王先生","phone":"138****5521",)"
         R"("address":"上海市 浦东新区 张杨路 1234 号 5 楼","points":1520},"lines":[)" +
         lines +
         R"(],"payments":[{"method":"wechat","amount":86.50,"ref":"4200001234202701041234567890"},)"
         R"({"method":"cash","amount":20.00,"change":3.50}],"totals":{"items":14,"gross":110.00,)"
         R"("discount":7.00,"net":103.00,"tax":11.85},"remark":"顾客要求开发票，抬头：上海某某贸易有限公司",)"
         R"("flags":{"invoice":true,"delivery":false,"vip":true}},"print"]})";
}

// About `bytes`: objects and arrays nested a few levels deep, repeated.
inline std::string nestedRecord(size_t bytes) {
  const std::string unit = R"({"sku":"A-1","qty":[1,2,{"n":null,"ok":true}],"price":12.5,"note":"\u00e9t\u00e9"},)";
  std::string params = R"({"id":1,"method":"bulk","params":[)";
  while (params.size() + unit.size() < bytes) params += unit;
  params += "0]}";
  return params;
}

// About `bytes`: a feed's search results, as one parameter.
inline std::string manyStringsRecord(size_t bytes) {
  const char* texts[] = {
      "今日は新しいお店で朝ごはん。パンがとても美味しかったです！ #朝ごはん #カフェ",
      "RT @shop_news: 本周末全场八折，欢迎光临我们的新店 \u2014 地址见链接",
      "Just finished the quarterly stock count, numbers look good. Thanks team!",
      "【お知らせ】年末年始の営業時間について \\u3054\\u78ba\\u8a8d\\u304f\\u3060\\u3055\\u3044",
      "新品上架：有机蔬菜礼盒，限时优惠中。\\n详情请点击下方链接。",
  };
  const char* names[] = {"ゆうこ", "张伟", "Shop Owner", "まさと@新宿", "小李的店"};
  std::string statuses;
  uint64_t id = 505874924095815680ULL;
  for (int i = 0; statuses.size() + 2048 < bytes; ++i, id += 7919) {
    const std::string ids = std::to_string(id);
    const std::string user = std::to_string(1186275104 + i * 31);
    if (i) statuses += ",";
    statuses +=
        R"({"metadata":{"result_type":"recent","iso_language_code":"ja"},"created_at":"Sun Aug 31 00:29:15 +0000 2014",)"
        R"("id":)" +
        ids + R"(,"id_str":")" + ids + R"(","text":")" + texts[i % 5] +
        R"(","source":"<a href=\"http://twitter.com/download/iphone\" rel=\"nofollow\">Twitter for iPhone</a>",)"
        R"("truncated":false,"in_reply_to_status_id":null,"in_reply_to_screen_name":null,)"
        R"("user":{"id":)" +
        user + R"(,"id_str":")" + user + R"(","name":")" + names[i % 5] + R"(","screen_name":"user_)" +
        std::to_string(i) +
        R"(","location":"東京 渋谷区","description":"お店のこと、日々のこと。\u2606 好きなもの：珈琲、本、猫",)"
        R"("url":"http:\/\/t.co\/)" +
        std::to_string(i * 13) +
        R"(xQz","entities":{"url":{"urls":[{"url":"http:\/\/t.co\/abc",)"
        R"("expanded_url":"http:\/\/example.com\/shop\/)" +
        std::to_string(i) +
        R"(","display_url":"example.com\/shop",)"
        R"("indices":[0,22]}]},"description":{"urls":[]}},"protected":false,"followers_count":)" +
        std::to_string(i * 17 % 5000) + R"(,"friends_count":)" + std::to_string(i * 7 % 900) +
        R"(,"created_at":"Thu Oct 03 12:34:56 +0000 2013","verified":false,"lang":"ja",)"
        R"("profile_image_url_https":"https:\/\/pbs.twimg.com\/profile_images\/)" +
        user +
        R"(\/photo_normal.jpeg",)"
        R"("profile_background_color":"C0DEED","default_profile":true},"geo":null,"coordinates":null,)"
        R"("retweet_count":)" +
        std::to_string(i % 40) + R"(,"favorite_count":)" + std::to_string(i % 11) +
        R"(,"entities":{"hashtags":[{"text":"朝ごはん","indices":[27,32]}],"symbols":[],"urls":[],)"
        R"("user_mentions":[{"screen_name":"shop_news","name":"店铺新闻","id":)" +
        user + R"(,"indices":[3,13]}]},"favorited":false,"retweeted":false,"lang":"ja"})";
  }
  return R"({"id":77,"method":"feed.import","params":[{"statuses":[)" + statuses +
         R"(],"search_metadata":{"completed_in":0.087,"max_id":505874924095815681,"query":"%E5%BA%97",)"
         R"("refresh_url":"?since_id=505874924095815681&q=%E5%BA%97&include_entities=1","count":100}}]})";
}

}  // namespace bench
