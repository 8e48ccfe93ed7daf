/*
 * Fills caller-owned strings with catalogue text. Each function clears or assigns its outputs and
 * draws from fixed word pools through the shared Rng, so the number of random values a call uses
 * depends on the branches it takes. Because every call advances the same generator, the order in
 * which a caller invokes these functions is part of what a seed reproduces. dateTime is the only
 * function here that draws nothing; it turns a day count and a second of the day into text.
 */
#include "generatortext.h"

#include <cstdio>

namespace gentext {
namespace {

// title joins one or two of these with an ending from kTitleEnds, e.g. "经济" + "管理" + "概论".
const char* const kSubjects[] = {
    "中国", "历史", "文化",   "经济", "管理", "计算机", "程序设计", "数据结构", "网络", "文学",
    "诗词", "哲学", "心理学", "教育", "儿童", "物理",   "化学",     "生物",     "数学", "地理",
    "艺术", "音乐", "医学",   "法律", "社会", "建筑",   "机械",     "电子",     "农业", "环境"};
const char* const kTitleEnds[] = {"概论", "导论", "研究", "基础", "教程", "简史", "选集", "读本",
                                  "入门", "原理", "实践", "手册", "新编", "通论", "十讲", "故事"};
// Novel titles, used for 15% of titles; they take no ending from kTitleEnds.
const char* const kNovels[] = {"红楼梦", "平凡的世界", "围城",   "边城",   "骆驼祥子",
                               "家",     "活着",       "白鹿原", "长恨歌", "呐喊"};
// Used twice: after "·" in a novel title, and as other title information for any title.
const char* const kEditions[] = {"第2版", "修订本", "插图本", "学生版", "上册", "下册"};
const char* const kParallel[] = {"An introduction", "Selected works", "Principles and practice",
                                 "A history"};
const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴",
                                 "徐", "孙", "胡", "朱", "高", "林", "何", "郭", "马", "欧阳"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强",   "磊",   "军",   "洋",
                              "勇", "艳", "杰", "涛", "明", "超", "秀英", "建华", "志强", "晓东"};
// "著" appears twice, so a single author takes it in 2 of 7 draws instead of 1 of 7.
const char* const kRoles[] = {"著", "著", "主编", "编著", "编", "绘", "校注"};
const char* const kForeign[] = {"（美）约翰·史密斯", "（英）简·奥斯汀",     "（日）村上春树",
                                "（法）维克多·雨果", "（俄）列夫·托尔斯泰", "（德）托马斯·曼",
                                "[美]马克·吐温",     "(英)查尔斯·狄更斯"};
struct Publisher {
    const char* place;
    const char* name;
};
const Publisher kPublishers[] = {
    {"北京", "人民文学出版社"}, {"北京", "中华书局"},       {"上海", "上海译文出版社"},
    {"北京", "清华大学出版社"}, {"北京", "机械工业出版社"}, {"长沙", "湖南科学技术出版社"},
    {"南京", "译林出版社"},     {"北京", "科学出版社"},     {"成都", "四川人民出版社"},
    {"广州", "广东人民出版社"}, {"杭州", "浙江大学出版社"}, {"北京", "高等教育出版社"}};
// Picked independently of kPublishers, so an ISBN's publisher code need not match the publisher
// name. These codes are 2 to 4 digits long, which fixes how many title digits isbn appends.
const char* const kPublisherCodes[] = {"02",   "101", "5327", "302", "111", "5357",
                                       "5447", "03",  "220",  "218", "308", "04"};
// Classification letters, weighted towards literature and technology as in a real library.
const char* const kClasses[] = {
    "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",   "I",  "I",      "J",     "K", "N",
    "O",  "P",  "Q",  "R",  "S",  "TP", "TP", "TN", "TU",  "U",  "V",      "X",     "Z", "I",
    "K8", "G6", "H3", "F2", "I2", "I3", "I7", "D6", "TP3", "G4", "I247.5", "I712.4"};
// Letters that classify nothing any more; old data still has a few.
const char* const kRareClasses[] = {"L", "M", "W", "Y"};
const char* const kSubjectHeads[] = {"计算机",   "长篇小说", "经济学", "中国历史", "英语",
                                     "儿童文学", "管理学",   "数学",   "散文集",   "法律"};
const char* const kSubjectTails[] = {"教材",      "中国-当代",     "研究",       "通俗读物",
                                     "美国-近代", "高等学校-教材", "青少年读物", "文集"};
const char* const kSentences[] = {
    "本书系统介绍了该领域的基本概念和主要方法。",   "全书共分十二章，内容丰富，通俗易懂。",
    "作者以生动的笔触描绘了一个家族三代人的命运。", "本书适合大专院校师生及相关专业人员阅读参考。",
    "书中收录了作者近年来发表的重要论文和讲演。",   "本书获得全国优秀图书奖，多次重印。"};
const char* const kSeries[] = {"国外文学名著丛书", "大学计算机教育丛书", "汉译世界学术名著丛书",
                               "中国历史文化丛书"};

// Appends without clearing, so one string can hold several names joined by the caller.
void appendPerson(Rng& rng, std::string& out) {
    out += rng.pick(kSurnames);
    out += rng.pick(kGiven);
}

}  // namespace

// With day 0 the trace below gives 2010-01-01: z = 734078, era = 5, doe = 3593, yoe = 9, doy =
// 306, mp = 10, d = 1, m = 1, y = 2010.
void dateTime(std::string& out, int day, int secondOfDay) {
    // Civil date from a day count (days since 1970-01-01), proleptic Gregorian.
    const int z = day + 14610 + 719468;  // 14610 days from 1970-01-01 to 2010-01-01
    // 146097 is the number of days in 400 Gregorian years; era numbers 400-year blocks, doe is the
    // day within one.
    const int era = z / 146097;
    const int doe = z - era * 146097;
    // The subtracted and added quotients remove the leap days, so the result is the year within
    // the era (0..399).
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Years are counted from March, so February and its leap day come last; mp is the month index
    // from March (0) to February (11).
    const int mp = (5 * doy + 2) / 153;
    const int d = doy - (153 * mp + 2) / 5 + 1;
    // Months index 10 and 11 are January and February, which belong to the next civil year; that
    // is why y adds 1 when m <= 2.
    const int m = mp < 10 ? mp + 3 : mp - 9;
    const int y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char buffer[32];
    // secondOfDay is expected in 0..86399, e.g. 3725 gives 01:02:05; larger values would print an
    // hour past 23.
    const int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d,
                                secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
    // assign replaces whatever the buffer held, so callers can reuse one string for every row.
    out.assign(buffer, static_cast<size_t>(n));
}

void title(Rng& rng, std::string& name, std::string& nameSec, std::string& nameFu) {
    name.clear();
    nameSec.clear();
    nameFu.clear();
    // 15% novel titles, 6% of all titles with a part after "·"; the other 85% are subject titles,
    // half of them with two subject words.
    if (rng.percent(15)) {
        name += rng.pick(kNovels);
        if (rng.percent(40)) {  // a title with a part after the middle dot
            name += "·";
            name += rng.pick(kEditions);
        }
    } else {
        name += rng.pick(kSubjects);
        if (rng.percent(50))
            name += rng.pick(kSubjects);
        name += rng.pick(kTitleEnds);
    }
    // Independent of the title form: 10% get a parallel title and 20% other title information,
    // otherwise both stay empty.
    if (rng.percent(10))
        nameSec = rng.pick(kParallel);
    if (rng.percent(20))
        nameFu = rng.pick(kEditions);
}

void authors(Rng& rng, std::string& author, std::string& authorSec) {
    author.clear();
    authorSec.clear();
    // form 0-1 (20%) is a translated foreign work, 2-3 (20%) two editors, 4 (10%) an editorial
    // group, 5-9 (50%) one person with a role, and 15% of those also get a reviser in authorSec.
    const int form = rng.below(10);
    if (form < 2) {
        author += rng.pick(kForeign);
        author += "著";
        appendPerson(rng, authorSec);
        authorSec += "译";
    } else if (form < 4) {
        appendPerson(rng, author);
        author += "，";
        appendPerson(rng, author);
        author += "主编";
    } else if (form < 5) {
        appendPerson(rng, author);
        author += "等编著";
    } else {
        appendPerson(rng, author);
        author += rng.pick(kRoles);
        if (rng.percent(15)) {
            appendPerson(rng, authorSec);
            authorSec += "校";
        }
    }
}

// Both outputs come from the same entry, so place and name always belong together.
void publisher(Rng& rng, std::string& place, std::string& name) {
    const Publisher& p = rng.pick(kPublishers);
    place = p.place;
    name = p.name;
}

void isbn(Rng& rng, std::string& out) {
    const char* code = rng.pick(kPublisherCodes);
    char digits[16];
    // "9787" plus a 2-4 digit code; the buffer holds the 13 digits, and the terminator snprintf
    // writes is overwritten by the loop.
    int n = std::snprintf(digits, sizeof digits, "9787%s", code);
    // Random digits fill up to 12, so the code and title digits together are always 8.
    while (n < 12)
        digits[n++] = static_cast<char>('0' + rng.below(10));
    // ISBN-13 weights alternate 1 and 3. For 978702000220 the sum is 73, so the check digit is (10
    // - 3) % 10 = 7, which gives 978-7-02-000220-7.
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
    // The outer % 10 turns a sum that is already a multiple of 10 into check digit 0, not 10.
    digits[12] = static_cast<char>('0' + (10 - sum % 10) % 10);
    const int codeLength = static_cast<int>(std::char_traits<char>::length(code));
    // Groups: prefix "978", group "7", the publisher code as drawn, the rest of the 8 digits, and
    // the check digit.
    out.assign(digits, 3);
    out += '-';
    out += '7';
    out += '-';
    out.append(digits + 4, static_cast<size_t>(codeLength));
    out += '-';
    out.append(digits + 4 + codeLength, static_cast<size_t>(8 - codeLength));
    out += '-';
    out += digits[12];
}

void callNumber(Rng& rng, std::string& out) {
    // 2% of call numbers use a rare class; the repeated entries in kClasses set how often each
    // class comes up.
    out = rng.percent(2) ? rng.pick(kRareClasses) : rng.pick(kClasses);
    // Classes that already contain "." ("I247.5", "I712.4") get no further digits; 60% of the
    // others get one digit and sometimes ".1" to ".9", e.g. "TP3.4".
    if (out.find('.') == std::string::npos && rng.percent(60)) {
        out += static_cast<char>('0' + rng.below(10));
        if (rng.percent(30)) {
            out += '.';
            out += static_cast<char>('1' + rng.below(9));
        }
    }
    // The book number is 1..999, and a quarter of those also get a volume 1..6, e.g. "K8/45/2".
    if (rng.percent(97)) {  // a few titles have only a class number
        out += '/';
        out += std::to_string(1 + rng.below(999));
        if (rng.percent(25)) {
            out += '/';
            out += std::to_string(1 + rng.below(6));
        }
    }
}

void subject(Rng& rng, std::string& out) {
    out = rng.pick(kSubjectHeads);
    out += '-';
    out += rng.pick(kSubjectTails);
}

void summary(Rng& rng, std::string& out) {
    out.clear();
    // below(4) gives 0 to 3 sentences. A CR LF can only come between sentences, never before the
    // first.
    const int sentences = rng.below(4);  // none for a quarter of the titles
    for (int i = 0; i < sentences; ++i) {
        if (i > 0 && rng.percent(30))
            out += "\r\n";
        out += rng.pick(kSentences);
    }
}

void series(Rng& rng, std::string& name, std::string& author) {
    name.clear();
    author.clear();
    // 88% of titles have no series and both outputs stay empty; 30% of series titles also get an
    // editorial board as series author.
    if (!rng.percent(12))
        return;
    name = rng.pick(kSeries);
    if (rng.percent(30))
        author = "丛书编委会编";
}

}  // namespace gentext
