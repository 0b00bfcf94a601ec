/*
 * Parameters: the base of every parameter record. It keeps one member-set
 * flag per member of the derived record and the raw text the record came
 * from; derived records read and write their members as JSON.
 */
#ifndef MEDIA_PARAMETERS_H
#define MEDIA_PARAMETERS_H

#include <string>
#include <vector>

#include "nuvi_base.h"

class MediaJson;

class NUVI_API Parameters {
public:
    Parameters();
    explicit Parameters(int count);
    explicit Parameters(std::string text);
    /* The source text is text from position on (position <= text.size()). */
    Parameters(std::string text, int position);
    virtual ~Parameters();

    /* Base: a copy of this record's own flags. */
    virtual std::vector<bool> Compare(Parameters& other);
    virtual void CopyTo(Parameters& target) const;
    virtual std::string ToJson();
    virtual void ToJson(MediaJson& json) const;
    virtual int InitMembers(const std::string& text);

    /* Out-of-range n is ignored (false from IsSet). */
    void Set(int n);
    void Clear(int n);
    bool IsSet(int n) const;
    void Clear();
    /* Grows only. */
    void Resize(int count);
    std::string GetOctValue() const;

private:
    std::vector<bool> flags_;
    std::string text_;
};

#endif /* MEDIA_PARAMETERS_H */
