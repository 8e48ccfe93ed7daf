/*
 * Wraps a Lookups source so that each distinct order, binding or currency question reaches it
 * once. The first answer is stored under its key in a bounded map, or the DbError text if the
 * source refused it. Later calls replay that stored answer, so a refusal is thrown again with the
 * same text. Each of the three question kinds has its own map and its own cap.
 */
#include "marc/cachedlookups.h"

#include <map>
#include <string>
#include <utility>

#include "db/database.h"

namespace {

// The answers to one kind of question: the value, or the database's error text.
template <typename Key, typename Value>
class Answers {
  public:
    explicit Answers(std::size_t max) : max_(max) {}

    template <typename Ask>
    Value answer(const Key& key, Ask ask) {
        if (const auto found = answers_.find(key); found != answers_.end())
            return found->second.give();
        Answer fresh;
        try {
            fresh.value = ask();
        } catch (const DbError& e) {
            // Only the database's own refusals are remembered; anything else is not an answer.
            fresh.error = e.what();
            fresh.failed = true;
        }
        // Once the map holds max_ keys, new questions are still answered but not kept; with a cap
        // of 0 every question goes to the source.
        if (answers_.size() < max_)
            return answers_.emplace(key, std::move(fresh)).first->second.give();
        return fresh.give();
    }

  private:
    struct Answer {
        Value value{};
        std::string error;
        bool failed = false;

        Value give() const {
            if (failed)
                throw DbError(error);
            return value;
        }
    };

    std::size_t max_;
    std::map<Key, Answer, std::less<>> answers_;
};

class CachedLookups : public Lookups {
  public:
    CachedLookups(std::unique_ptr<Lookups> source, std::size_t maxAnswers)
        : source_(std::move(source)),
          orders_(maxAnswers),
          bindings_(maxAnswers),
          currencies_(maxAnswers) {}

    std::optional<long long> fieldOrder(std::string_view tag, std::string_view code) override {
        // The key owns copies of both texts, because the views passed in need not outlive the
        // call.
        return orders_.answer({std::string(tag), std::string(code)},
                              [&] { return source_->fieldOrder(tag, code); });
    }

    std::optional<std::string> bindingName(std::string_view id) override {
        return bindings_.answer(std::string(id), [&] { return source_->bindingName(id); });
    }

    std::optional<std::string> currency(std::string_view id) override {
        return currencies_.answer(std::string(id), [&] { return source_->currency(id); });
    }

    // Replayed answers never reach the source, so this reports only what the source saw when each
    // question was first asked.
    bool sawNonNumericOrder() const override { return source_->sawNonNumericOrder(); }

  private:
    std::unique_ptr<Lookups> source_;
    Answers<std::pair<std::string, std::string>, std::optional<long long>> orders_;
    Answers<std::string, std::optional<std::string>> bindings_;
    Answers<std::string, std::optional<std::string>> currencies_;
};

}  // namespace

std::unique_ptr<Lookups> makeCachedLookups(std::unique_ptr<Lookups> source,
                                           std::size_t maxAnswers) {
    return std::make_unique<CachedLookups>(std::move(source), maxAnswers);
}
