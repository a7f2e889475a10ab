/**
 * The sign-up wizard's state and operations: the form data, the current step,
 * the invitation check and re-check, the e-mail preflight, the account
 * creation in its short and full forms, and the teammate invitations. One
 * request of the wizard runs at a time.
 */
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { INVITATION_CHECK_FAILED, invitationReasonText, INVITATION_REASON_TEXTS, parseInvitationCheck, requestInvitationCheck } from "../signin/invitation";
import { answerOf, bodyText, sendInvitations as postInvitations } from "../onboarding/onboarding-api";
import { inviteResultsFrom, type InviteResults } from "../onboarding/onboarding-data";
import {
  EMPTY_SIGNUP_DATA,
  getStepErrors,
  isValidEmail,
  nextStepNumber,
  normaliseEmail,
  previousStepNumber,
  resolvedTimeZone,
  signupFlow,
  slugify,
  type SignupData,
  type StepErrors,
} from "./signup-rules";
import { errorMessage } from "../../shared/error-message";

export type PreflightNext = "signup" | "account_access" | "workspace_invitation";

export interface EmailPreflightDecision {
  next: PreflightNext;
  message: string;
  /** The address the decision was made for. */
  email: string;
}

export interface SignupResult {
  token: string;
  userId: string;
  orgId: string;
  needsWorkspaceRepair: boolean;
  orgName: string;
}

export interface OrganizationRecovery {
  preferredPath: "join";
  workspaceIdentifier: string;
  message: string;
}

export interface ExistingUser {
  orgName: string;
  email: string;
  message: string;
}

export interface ReplacementInvitation {
  token: string;
  organizationName: string;
}

const PREFLIGHT_FAILED = "We could not check this email right now";
const PREFLIGHT_UNKNOWN = "We could not determine the next step for this email. Please try again.";
const NAME_TAKEN_NOTICE =
  "A workspace with this name already exists. Use the join flow below to recover an invite, request access, or sign in.";
const NAME_TAKEN = "A workspace with this name already exists.";
/** The texts that mean the invitation itself went bad while signing up. */
const INVALID_INVITATION_TEXTS = new Set(
  [...Object.entries(INVITATION_REASON_TEXTS).filter(([reason]) => reason !== "server_error").map(([, text]) => text), "Invalid invitation token"],
);

function parseSignupResult(body: Record<string, unknown>): SignupResult {
  return {
    token: bodyText(body, "token"),
    userId: bodyText(body, "userId"),
    orgId: bodyText(body, "orgId"),
    needsWorkspaceRepair: body.needsWorkspaceRepair === true,
    orgName: bodyText(body, "orgName"),
  };
}

export interface WizardOptions {
  inviteToken: string | undefined;
  routeFlow: string | undefined;
  /** Hands a finished sign-up to the screen, which stores the session and leaves. */
  complete(result: SignupResult, hadInvitation: boolean): void;
}

export function useSignupWizard({ inviteToken, routeFlow, complete }: WizardOptions) {
  const [data, setData] = useState<SignupData>(EMPTY_SIGNUP_DATA);
  const [currentStep, setCurrentStep] = useState(1);
  const [isLoading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<SignupResult | null>(null);
  const [existingUser, setExistingUser] = useState<ExistingUser | null>(null);
  const [validating, setValidating] = useState(false);
  const [emailPreflight, setEmailPreflight] = useState<EmailPreflightDecision | null>(null);
  const [invalidInvitationError, setInvalidInvitationError] = useState<string | null>(null);
  const [replacementInvitation, setReplacementInvitation] = useState<ReplacementInvitation | null>(null);
  const [organizationRecovery, setOrganizationRecovery] = useState<OrganizationRecovery | null>(null);
  const busy = useRef(false);
  /** The data as last rendered, for the operations that run after an await. */
  const dataRef = useRef(data);
  useLayoutEffect(() => {
    dataRef.current = data;
  }, [data]);

  const flow = signupFlow(data, routeFlow);

  const replacementFrom = (check: ReturnType<typeof parseInvitationCheck>) =>
    check.replacedByNewerInvitation === true && typeof check.replacementToken === "string"
      ? { token: check.replacementToken, organizationName: check.organizationName || "this workspace" }
      : null;

  // The invitation check, whenever the route's token appears or changes.
  useEffect(() => {
    if (!inviteToken) {
      /* eslint-disable react-hooks/set-state-in-effect -- a removed token resets the invitation fields */
      setData(EMPTY_SIGNUP_DATA);
      setExistingUser(null);
      setInvalidInvitationError(null);
      setReplacementInvitation(null);
      /* eslint-enable react-hooks/set-state-in-effect */
      return;
    }
    const controller = new AbortController();
    setValidating(true);
    setLoading(true);
    setError(null);
    setInvalidInvitationError(null);
    setExistingUser(null);
    void (async () => {
      try {
        const answer = await requestInvitationCheck(inviteToken, controller.signal);
        if (controller.signal.aborted) return;
        const check = parseInvitationCheck(answer.body);
        setReplacementInvitation(replacementFrom(check));
        if (check.valid === true) {
          if (check.userExists === true) {
            setExistingUser({ orgName: check.organizationName ?? "", email: check.email ?? "", message: "" });
          } else {
            setData((current) => ({
              ...current,
              invitationToken: inviteToken,
              email: check.email ?? "",
              invitedToOrg: {
                name: check.organizationName ?? "",
                inviterName: check.inviterName ?? "",
                organizationId: check.organizationId ?? "",
                email: check.email ?? "",
              },
            }));
          }
        } else {
          const text = invitationReasonText(check.reason);
          setError(text);
          setInvalidInvitationError(text);
        }
      } catch {
        if (controller.signal.aborted) return;
        setError(INVITATION_CHECK_FAILED);
        setInvalidInvitationError(INVITATION_CHECK_FAILED);
      } finally {
        if (!controller.signal.aborted) {
          setValidating(false);
          setLoading(false);
        }
      }
    })();
    return () => controller.abort();
  }, [inviteToken]);

  /** Checks the invitation again before it is used; false (with the screen's error set) when it went bad. */
  const recheckInvitation = useCallback(async (): Promise<boolean> => {
    const token = dataRef.current.invitationToken;
    if (!inviteToken || !token) return true;
    try {
      const answer = await requestInvitationCheck(token);
      const check = parseInvitationCheck(answer.body);
      if (answer.ok && check.valid === true) return true;
      const text = invitationReasonText(check.reason);
      setError(text);
      setInvalidInvitationError(text);
    } catch {
      setError(INVITATION_CHECK_FAILED);
      setInvalidInvitationError(INVITATION_CHECK_FAILED);
    }
    return false;
  }, [inviteToken]);

  const updateData = useCallback((patch: Partial<SignupData>) => {
    const current = dataRef.current;
    if (patch.email !== undefined && patch.email !== current.email) setEmailPreflight(null);
    if ((patch.orgName !== undefined && patch.orgName !== current.orgName) || (patch.teamSize !== undefined && patch.teamSize !== current.teamSize)) {
      setOrganizationRecovery(null);
    }
    setData((latest) => ({ ...latest, ...patch }));
    setError(null);
  }, []);

  const updateOrgName = useCallback((orgName: string) => {
    setData((current) => ({ ...current, orgName, orgSlug: slugify(orgName) }));
    setOrganizationRecovery(null);
    setError(null);
  }, []);

  const getErrors = useCallback((): StepErrors => getStepErrors(currentStep, dataRef.current, flow), [currentStep, flow]);

  const advance = useCallback(() => {
    setCurrentStep((step) => nextStepNumber(flow, step));
    setError(null);
  }, [flow]);

  const showExistingAccount = (message: string) => {
    const current = dataRef.current;
    setExistingUser({
      orgName: current.invitedToOrg?.name ?? "",
      email: normaliseEmail(current.email),
      message: message || "Sign in to continue joining this workspace.",
    });
  };

  /** The account fields both sign-up forms send. */
  const accountFields = () => {
    const current = dataRef.current;
    return {
      email: normaliseEmail(current.email),
      password: current.password,
      firstName: current.firstName.trim(),
      lastName: current.lastName.trim(),
      timezone: resolvedTimeZone(),
    };
  };

  const createShortForm = async () => {
    const current = dataRef.current;
    try {
      const answer = await answerOf(["auth", "signup"], { body: { ...accountFields(), invitationToken: current.invitationToken } });
      if (answer.ok) {
        complete(parseSignupResult(answer.body), true);
        return;
      }
      const message = bodyText(answer.body, "error");
      if (bodyText(answer.body, "next") === "login" && inviteToken) showExistingAccount(message);
      else setError(message || "Signup failed");
    } catch (failure) {
      setError(errorMessage(failure, "Failed to create account"));
    }
  };

  const runPreflight = async (): Promise<boolean> => {
    const email = normaliseEmail(dataRef.current.email);
    try {
      const answer = await answerOf(["auth", "email-preflight"], { body: { email } });
      if (answer.ok) {
        const next = bodyText(answer.body, "next");
        if (next === "signup") {
          setEmailPreflight(null);
          return true;
        }
        if (next === "account_access" || next === "workspace_invitation") {
          setEmailPreflight({ next, message: bodyText(answer.body, "message"), email: dataRef.current.email });
          return false;
        }
        console.warn("[SignupWizard] Unexpected email preflight decision:", answer.body);
        setError(PREFLIGHT_UNKNOWN);
        return false;
      }
      if (answer.status >= 500) {
        console.warn("[SignupWizard] Email preflight unavailable, continuing without routing hint.");
        return true;
      }
      setError(bodyText(answer.body, "error") || PREFLIGHT_FAILED);
      return false;
    } catch (failure) {
      console.warn("[SignupWizard] Email preflight failed, continuing without routing hint:", failure);
      return true;
    }
  };

  const nextStep = useCallback(async () => {
    if (Object.keys(getStepErrors(currentStep, dataRef.current, flow)).length > 0) return;
    if (busy.current) return;
    if (flow === "plain" && currentStep === 1) {
      const standing = emailPreflight;
      if (standing && standing.next !== "signup" && standing.email === dataRef.current.email) return;
    }
    busy.current = true;
    setLoading(true);
    try {
      if (flow === "plain" && currentStep === 1) {
        if (!(await runPreflight())) return;
      } else if (flow === "accept-invitation" && currentStep === 2) {
        await createShortForm();
        return;
      } else if (flow === "invitation" && currentStep === 2) {
        if (!(await recheckInvitation())) return;
      }
      advance();
    } finally {
      busy.current = false;
      setLoading(false);
    }
    // The operations read the latest data through dataRef.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [currentStep, flow, emailPreflight, advance, recheckInvitation]);

  const prevStep = useCallback(() => {
    setCurrentStep((step) => previousStepNumber(flow, step));
    setError(null);
  }, [flow]);

  const goToStep = useCallback((step: number) => {
    setCurrentStep(step);
    setError(null);
  }, []);

  const submitSignup = useCallback(async () => {
    const current = dataRef.current;
    if (inviteToken && !current.invitationToken) {
      const text = "This invitation link is no longer valid. Recover the invitation or start a fresh signup.";
      setInvalidInvitationError(text);
      return;
    }
    if (busy.current) return;
    busy.current = true;
    setLoading(true);
    setError(null);
    try {
      if (current.invitationToken && !(await recheckInvitation())) return;
      const request: Record<string, string> = { ...accountFields() };
      for (const key of ["teamSize", "primaryUseCase", "roleInCompany", "referralSource"] as const) {
        if (current[key] !== "") request[key] = current[key];
      }
      if (current.invitationToken) request.invitationToken = current.invitationToken;
      else request.orgName = current.orgName.trim();
      const answer = await answerOf(["auth", "signup"], { body: request });
      if (answer.ok) {
        setResult(parseSignupResult(answer.body));
        setCurrentStep(5);
        return;
      }
      const message = bodyText(answer.body, "error");
      if (bodyText(answer.body, "code") === "organization_name_taken" && !current.invitationToken) {
        setOrganizationRecovery({ preferredPath: "join", workspaceIdentifier: current.orgName.trim(), message: message || NAME_TAKEN_NOTICE });
        setCurrentStep(3);
        setError(message || NAME_TAKEN);
      } else if (bodyText(answer.body, "next") === "login" && current.invitationToken) {
        showExistingAccount(message);
      } else if (current.invitationToken && INVALID_INVITATION_TEXTS.has(message)) {
        setInvalidInvitationError(message);
      } else {
        setError(message || "Signup failed");
      }
    } catch (failure) {
      setError(errorMessage(failure, "Failed to create account"));
    } finally {
      busy.current = false;
      setLoading(false);
    }
  }, [inviteToken, recheckInvitation]);

  const sendInvitations = useCallback(
    async (emails: string[]): Promise<InviteResults> => {
      if (busy.current) throw new Error("Please wait for the current request to finish");
      if (!result) throw new Error("Must complete signup before sending invitations");
      busy.current = true;
      setLoading(true);
      setError(null);
      try {
        // The results stay on screen; their "Get started" completes the sign-up.
        const body = await postInvitations(result.token, emails.filter(isValidEmail), result.orgId);
        return inviteResultsFrom(body);
      } catch (failure) {
        const text = errorMessage(failure, "Failed to send invitations");
        setError(text);
        throw new Error(text, { cause: failure });
      } finally {
        busy.current = false;
        setLoading(false);
      }
    },
    [result],
  );

  const skipInvitations = useCallback(() => {
    if (result) complete(result, Boolean(dataRef.current.invitationToken));
  }, [result, complete]);

  return {
    data,
    flow,
    currentStep,
    isLoading,
    error,
    result,
    existingUser,
    validating,
    emailPreflight,
    invalidInvitationError,
    replacementInvitation,
    organizationRecovery,
    updateData,
    updateOrgName,
    getStepErrors: getErrors,
    validateCurrentStep: () => Object.keys(getErrors()).length === 0,
    nextStep,
    prevStep,
    goToStep,
    submitSignup,
    sendInvitations,
    skipInvitations,
  };
}

export type SignupWizard = ReturnType<typeof useSignupWizard>;
