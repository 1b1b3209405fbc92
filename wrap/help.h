// Database help and guides as objects.
//
// A database's help (or a help file opened by its path) is a set of
// numbered topics, each with a type, an indentation, a title and a text read
// as a pipe; a keyword index whose keywords lead to topics; a title screen;
// and hotlinks inside topic texts that lead to other topics. The core offers
// it as one help object per database (DatabaseHelpObject_t,
// core/dbfiles/dbhelp.h), shared by every reader: the database's context 6
// (core_DatabaseHelpContext) remembers where it stands (title screen, a
// topic, a keyword) and moves it only when a reader needs it elsewhere.
//
// core_Help navigates topics and keywords and refills one shared topic and
// one shared keyword object; core_HelpTopic reads a topic's text;
// core_HelpKeyword gives a keyword's topics.
#pragma once

#include "core/dbfiles/dbhelp.h"
#include "prim/prstring.h"
#include "wrap/database.h"
#include "wrap/pipe.h"

class core_DatabaseHelpContext : public core_Context {
  public:
    static constexpr unsigned kIndex = core_Database::DatabaseHelpContext;
    static constexpr unsigned kNone = 0xFFFFFFFFu;
    // The guide families the object layer reads (general guide, Mac guide).
    static constexpr u32 kGuideModes = HELP_MODE_GENERAL | HELP_MODE_MAC;

    // The database's help (a group's is not kept active: its members' are,
    // each through its own database).
    explicit core_DatabaseHelpContext(core_Database* database);
    // A help file's object (the caller's; kept active by the context).
    explicit core_DatabaseHelpContext(DatabaseHelpObject_t* help);
    ~core_DatabaseHelpContext() override;

    DatabaseHelpObject_t* GetHelp() const { return help_; }
    // Brings the help object to the title screen (mode non-zero), a topic
    // or a keyword (kNone: any), unless it stands there.
    void Synchronize(int mode, unsigned topic, unsigned keyword);
    // Mode 0, no topic, no keyword.
    void ClearContext() override;
    // A topic object positioned the help object on topic n itself.
    void TopicPositioned(unsigned n, int positioned);
    int IsPositioned() const { return positioned_; }
    int GetMode() const { return mode_; }

  protected:
    int pActivate() override;
    int pDeActivate() override;

  private:
    bool IsGroup() const;

    DatabaseHelpObject_t* help_ = nullptr;
    bool help_file_ = false;
    unsigned topic_ = kNone;
    unsigned keyword_ = kNone;
    int mode_ = 0;
    int positioned_ = 0;
};

class core_HelpTopic : public core_Pipe {
  public:
    // Both bring the help to its title screen.
    explicit core_HelpTopic(core_Database* database);
    core_HelpTopic(DatabaseHelpObject_t* help, core_DatabaseHelpContext* context);
    core_HelpTopic(const core_HelpTopic& source);
    core_HelpTopic& operator=(const core_HelpTopic& source);
    // The help object drops its current topic.
    ~core_HelpTopic() override;

    // Topic n: its type, indentation and title.
    core_HelpTopic& SetHelpTopic(unsigned n);
    unsigned GetTopicNumber() const { return number_; }
    int GetType() const { return type_; }
    unsigned GetIndentation() const { return indentation_; }
    const prString& GetTitle() const { return title_; }
    // The topic's text (the help object positioned on it first).
    unsigned Get(void* buffer, unsigned length, unsigned long offset = kUnset) override;

  private:
    void CopyTopic(const core_HelpTopic& source);

    DatabaseHelpObject_t* help_ = nullptr;
    core_DatabaseHelpContext* context_ = nullptr;
    int type_ = 0;
    unsigned indentation_ = 0;
    prString title_;
    unsigned number_ = core_DatabaseHelpContext::kNone;
};

// A database's title screen as a text pipe (the help object's title-screen
// text; nothing for a database without one).
class core_TitlePipe : public core_Pipe {
  public:
    explicit core_TitlePipe(core_Database* database);
    core_TitlePipe(const core_TitlePipe& source) = default;
    core_TitlePipe& operator=(const core_TitlePipe& source) = default;
    // A remote database's help object drops its current text.
    ~core_TitlePipe() override;

    int HasTitle() const { return has_title_; }
    // The title screen's text (the help object brought back to it first).
    unsigned Get(void* buffer, unsigned length, unsigned long offset = kUnset) override;

  private:
    // Brings the help object to the title screen: 1 when it has one.
    int ShowTitle();

    core_Database* database_ = nullptr;
    DatabaseHelpObject_t* help_ = nullptr;
    core_DatabaseHelpContext* context_ = nullptr;
    int has_title_ = 0;
};

class core_HelpKeyword {
  public:
    PR_ALLOCATED

    explicit core_HelpKeyword(core_Database* database);
    core_HelpKeyword(DatabaseHelpObject_t* help, core_DatabaseHelpContext* context);
    core_HelpKeyword(const core_HelpKeyword& source);
    core_HelpKeyword& operator=(const core_HelpKeyword& source);
    virtual ~core_HelpKeyword() = default;

    core_HelpKeyword& SetKeyword(unsigned n);
    // The keyword of that text (none: an empty keyword).
    core_HelpKeyword& SetKeyword(const char* text);
    const prString& GetTitle() const { return title_; }
    unsigned GetNumberOfTopics() const { return topics_; }
    unsigned GetKeywordNumber() const { return number_; }
    // The keyword's topic i (the keyword's own topic object, refilled).
    core_HelpTopic& GetTopic(unsigned i);

  private:
    DatabaseHelpObject_t* help_ = nullptr;
    core_DatabaseHelpContext* context_ = nullptr;
    unsigned number_ = core_DatabaseHelpContext::kNone;
    core_HelpTopic topic_;
    prString title_;
    unsigned topics_ = 0;
};

class core_Help {
  public:
    PR_ALLOCATED

    explicit core_Help(core_Database* database);
    // A help file (a general guide file) by its path.
    explicit core_Help(const char* path);
    // Copies of a help file's help share the file's help object; the last
    // one destroys it.
    core_Help(const core_Help& source);
    core_Help& operator=(const core_Help& source);
    virtual ~core_Help();

    core_Database* GetDatabase() const { return database_; }
    unsigned GetTopicCount() const { return topic_count_; }
    unsigned GetKeywordCount() const { return keyword_count_; }
    DatabaseHelpObject_t* GetHelpObject() const { return help_; }

    core_HelpTopic& SkiptoTopic(unsigned long n);
    // The topic a help hotlink's data names.
    core_HelpTopic& FollowHotlink(unsigned char* data, unsigned length);
    core_HelpKeyword& SkiptoKeyword(unsigned long n);
    core_HelpKeyword& SkiptoKeyword(const char* text);

  private:
    struct Share {
        mmHandle help;
        mmHandle config;
        int references;
    };

    void CopyHelp(const core_Help& source);
    void Release();
    core_HelpKeyword& Keyword();

    core_HelpTopic* topic_ = nullptr;
    core_HelpKeyword* keyword_ = nullptr;
    core_Database* database_ = nullptr;
    DatabaseHelpObject_t* help_ = nullptr;
    core_DatabaseHelpContext* context_ = nullptr;
    unsigned topic_count_ = 0;
    unsigned keyword_count_ = 0;
    Share* share_ = nullptr;
};
