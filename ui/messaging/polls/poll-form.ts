/** The poll creator's form: its fields, the option list rules and what a submit sends. */

export const QUESTION_LIMIT = 200;
export const OPTION_LIMIT = 100;
export const MIN_OPTIONS = 2;
export const MAX_OPTIONS = 10;

export interface PollForm {
  question: string;
  options: string[];
}

export const emptyPollForm = (): PollForm => ({ question: "", options: ["", ""] });

export function addOption(form: PollForm): PollForm {
  return form.options.length >= MAX_OPTIONS ? form : { ...form, options: [...form.options, ""] };
}

export function removeOption(form: PollForm, index: number): PollForm {
  if (form.options.length <= MIN_OPTIONS || index < 0 || index >= form.options.length) return form;
  return { ...form, options: form.options.filter((_, i) => i !== index) };
}

export function setOption(form: PollForm, index: number, text: string): PollForm {
  return { ...form, options: form.options.map((option, i) => (i === index ? text : option)) };
}

export type PollSubmission = { ok: true; question: string; options: string[] } | { ok: false; error: string };

/** The request of a submit: the trimmed question and the options that are not blank (as typed), or the error to show. */
export function pollSubmission(form: PollForm): PollSubmission {
  const question = form.question.trim();
  if (!question) return { ok: false, error: "Please enter a question" };
  const options = form.options.filter((option) => option.trim() !== "");
  if (options.length < MIN_OPTIONS) return { ok: false, error: "Please provide at least 2 options" };
  return { ok: true, question, options };
}
