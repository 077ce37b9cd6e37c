#pragma once

// The base of a private part: the pointer back to the public object it
// serves.
template<typename Public>
class QxtPrivate
{
public:
    virtual ~QxtPrivate() = default;

    void QXT_setPublic(Public *pub) { qxt_p_ptr = pub; }

protected:
    Public &qxt_p() { return *qxt_p_ptr; }
    const Public &qxt_p() const { return *qxt_p_ptr; }

private:
    Public *qxt_p_ptr = nullptr;
};
