#pragma once

// A thread that runs one member function of an object with two untyped arguments and keeps its result.

#include <QThread>

template<typename T> class ThreadBase : public QThread
{
public:
    using Function = int (T::*)(void *, void *);

    ThreadBase(T *object, Function function, int *result = nullptr, void *first = nullptr, void *second = nullptr,
               QObject *parent = nullptr)
        : QThread(parent)
        , m_object(object)
        , m_function(function)
        , m_result(result)
        , m_first(first)
        , m_second(second)
    {}

protected:
    void run() override
    {
        const int value = (m_object->*m_function)(m_first, m_second);
        if (m_result)
            *m_result = value;
    }

private:
    T *const m_object;
    const Function m_function;
    int *const m_result;
    void *const m_first;
    void *const m_second;
};
